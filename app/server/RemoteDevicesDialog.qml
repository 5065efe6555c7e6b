import QtQuick
import QtQuick.Controls.Basic
import Korvanto

// "Verbundene Remotes": the remotes the host knows, each with its state, last contact, master
// button and address chip; refresh and close in the header. German only.
Item {
    id: dialog
    objectName: "remoteDevicesDialog"
    property KvoRemoteDevicesDialogState dialogState: null
    property var closeCallback: null
    readonly property var remotes: dialogState ? dialogState.remotes : []
    readonly property bool loading: dialogState ? dialogState.loading : false
    implicitWidth: 560
    implicitHeight: 560

    KvoCard {
        anchors.fill: parent
        // Sized by the dialog, not by its content.
        implicitWidth: 0
        implicitHeight: 0
        opaque: true
        BevelBar {
            id: bar
            width: parent.width
            title: "Verbundene Remotes"
            HeaderIconButton {
                objectName: "remote-devices-refresh"
                icon: "restart"
                pressedCallback: dialog.loading ? null : function() { dialog.dialogState.refresh() }
            }
            HeaderIconButton {
                objectName: "remote-devices-close"
                icon: "close"
                pressedCallback: dialog.closeCallback
            }
        }
        Text {
            id: message
            objectName: "remote-devices-message"
            visible: dialog.dialogState !== null && dialog.dialogState.message !== null
                     && dialog.dialogState.message !== undefined
            x: 16
            y: bar.height + 10
            width: parent.width - 32
            height: visible ? implicitHeight : 0
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: visible ? dialog.dialogState.message : ""
            color: KvoTheme.grey
            font.family: KvoTheme.fontFamily
            font.pixelSize: 12
            font.bold: true
        }
        Item {
            id: body
            y: message.y + message.height + 6
            width: parent.width
            height: parent.height - y
            BusyIndicator {
                anchors.centerIn: parent
                visible: dialog.loading && dialog.remotes.length === 0
                running: visible
            }
            Text {
                objectName: "remote-devices-empty"
                anchors.centerIn: parent
                visible: !dialog.loading && dialog.remotes.length === 0
                text: "Noch keine Remotes verbunden."
                color: KvoTheme.grey
                font.family: KvoTheme.fontFamily
                font.pixelSize: 14
            }
            ListView {
                id: list
                anchors.fill: parent
                anchors.margins: 16
                visible: dialog.remotes.length > 0
                clip: true
                spacing: 8
                model: dialog.remotes
                delegate: Rectangle {
                    id: tile
                    required property var modelData
                    objectName: "remote-device-" + modelData.id
                    width: list.width
                    height: 64
                    radius: 12
                    color: Qt.rgba(1, 1, 1, 0.04)
                    border.color: tile.modelData.master ? Qt.rgba(0.18, 0.75, 0.42, 0.45) : KvoTheme.faintBorder
                    Rectangle {
                        id: dot
                        x: 14
                        anchors.verticalCenter: parent.verticalCenter
                        width: 10
                        height: 10
                        radius: 5
                        color: tile.modelData.online ? "#2DBF6C" : "#9CA8BA"
                    }
                    Column {
                        anchors.left: dot.right
                        anchors.leftMargin: 12
                        anchors.right: masterButton.left
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            width: parent.width
                            textFormat: Text.PlainText
                            text: tile.modelData.name
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: KvoTheme.textOnSurface
                            font.family: KvoTheme.fontFamily
                            font.pixelSize: 14
                            font.bold: true
                        }
                        Text {
                            width: parent.width
                            textFormat: Text.PlainText
                            text: tile.modelData.id + " · " + tile.modelData.lastSeenLabel
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: KvoTheme.grey
                            font.family: KvoTheme.fontFamily
                            font.pixelSize: 11
                        }
                    }
                    KvoButton {
                        id: masterButton
                        objectName: "remote-device-master-" + tile.modelData.id
                        anchors.right: chip.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        height: 36
                        tonal: true
                        highlighted: tile.modelData.master
                        icon: "award"
                        label: tile.modelData.master ? "Master" : "Als Master"
                        callback: function() { dialog.dialogState.toggleMaster(tile.modelData.id) }
                    }
                    Rectangle {
                        id: chip
                        objectName: "remote-device-ip-" + tile.modelData.id
                        readonly property string tooltip: "Doppelklick: Live-IP prüfen"
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(56, chipText.implicitWidth + 20)
                        height: 30
                        radius: 15
                        color: Qt.rgba(0.18, 0.75, 0.42, 0.10)
                        Text {
                            id: chipText
                            anchors.centerIn: parent
                            textFormat: Text.PlainText
                            text: tile.modelData.liveIp.length > 0 ? tile.modelData.liveIp : "-"
                            color: KvoTheme.green
                            font.family: "DejaVu Sans Mono"
                            font.pixelSize: 12
                        }
                        MouseArea {
                            anchors.fill: parent
                            onDoubleClicked: dialog.dialogState.refreshComparing(tile.modelData.id)
                        }
                    }
                }
            }
        }
    }
}
