import QtQuick
import QtQuick.Controls.Basic
import Korvanto

// The checklist of teams: title, explanation, the count with "Alle" / "Leeren", one tile per team
// and "Später" beside the confirm button. It shows one KvoStandaloneTeamsDialogState; the popup
// around it closes when the state is finished.
Item {
    id: dialog
    objectName: "standaloneTeamsDialog"
    property KvoStandaloneTeamsDialogState dialogState: null
    property real screenWidth: 1280
    property real screenHeight: 720
    readonly property var metrics: dialogState ? dialogState.layout(screenWidth, screenHeight)
                                               : { "landscape": true, "width": 360, "height": 420,
                                                   "columns": 2, "rowHeight": 58, "titleSize": 26 }
    implicitWidth: metrics.width
    implicitHeight: metrics.height

    KvoCard {
        anchors.fill: parent
        implicitWidth: 0
        implicitHeight: 0
        opaque: true

        Column {
            id: head
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 10
            Text {
                objectName: "standalone-teams-title"
                width: parent.width
                textFormat: Text.PlainText
                text: dialog.dialogState ? dialog.dialogState.titleText : ""
                wrapMode: Text.WordWrap
                color: KvoTheme.textOnSurface
                font.family: KvoTheme.fontFamily
                font.pixelSize: dialog.metrics.titleSize
                font.bold: true
            }
            Text {
                objectName: "standalone-teams-message"
                width: parent.width
                textFormat: Text.PlainText
                text: dialog.dialogState ? dialog.dialogState.messageText : ""
                wrapMode: Text.WordWrap
                color: KvoTheme.grey
                font.family: KvoTheme.fontFamily
                font.pixelSize: 14
            }
            Item {
                width: parent.width
                height: 40
                Text {
                    objectName: "standalone-teams-count"
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: dialog.dialogState ? dialog.dialogState.countText : ""
                    color: KvoTheme.green
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 14
                    font.bold: true
                }
                KvoButton {
                    objectName: "standalone-teams-toggle-all"
                    anchors.right: parent.right
                    height: 36
                    tonal: true
                    label: dialog.dialogState ? dialog.dialogState.toggleAllLabel : ""
                    enabled: dialog.dialogState !== null && dialog.dialogState.toggleAllEnabled
                    callback: function() { dialog.dialogState.selectAll() }
                }
            }
        }

        GridView {
            id: grid
            objectName: "standalone-teams-grid"
            x: 20
            y: head.y + head.height + 12
            width: parent.width - 40
            height: buttons.y - 12 - y
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // Two columns share the width with 10 between them.
            cellWidth: dialog.metrics.columns === 2 ? width / 2 : width
            cellHeight: dialog.metrics.rowHeight + 8
            model: dialog.dialogState ? dialog.dialogState.teams : []
            ScrollBar.vertical: ScrollBar {}
            delegate: Item {
                id: cell
                required property var modelData
                required property int index
                readonly property bool chosen: dialog.dialogState !== null
                                               && dialog.dialogState.selectedIds.indexOf(modelData.id) >= 0
                width: grid.cellWidth
                height: grid.cellHeight
                Rectangle {
                    objectName: "standalone-team-" + cell.modelData.id
                    property alias checked: box.checked
                    x: dialog.metrics.columns === 2 && cell.index % 2 === 1 ? 5 : 0
                    width: dialog.metrics.columns === 2 ? cell.width - 5 : cell.width
                    height: dialog.metrics.rowHeight
                    radius: 12
                    color: cell.chosen ? Qt.rgba(0.18, 0.75, 0.42, 0.14) : Qt.rgba(1, 1, 1, 0.04)
                    border.color: cell.chosen ? KvoTheme.green : Qt.rgba(1, 1, 1, 0.10)
                    MouseArea {
                        anchors.fill: parent
                        onClicked: dialog.dialogState.toggleTeam(cell.modelData.id, !cell.chosen)
                    }
                    CheckBox {
                        id: box
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        checked: cell.chosen
                        onToggled: dialog.dialogState.toggleTeam(cell.modelData.id, checked)
                        indicator: Rectangle {
                            x: box.leftPadding
                            y: (box.height - height) / 2
                            width: 22
                            height: 22
                            radius: 6
                            color: box.checked ? KvoTheme.green : Qt.rgba(1, 1, 1, 0.06)
                            border.color: box.checked ? KvoTheme.brightGreen : Qt.rgba(1, 1, 1, 0.30)
                            KvoIcon {
                                visible: box.checked
                                anchors.centerIn: parent
                                width: 16
                                height: 16
                                name: "check"
                                color: "#06140C"
                            }
                        }
                    }
                    Column {
                        x: box.x + box.width + 4
                        width: parent.width - x - 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            width: parent.width
                            textFormat: Text.PlainText
                            text: cell.modelData.name || ""
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: KvoTheme.textOnSurface
                            font.family: KvoTheme.fontFamily
                            font.pixelSize: 15
                            font.bold: true
                        }
                        Text {
                            width: parent.width
                            visible: (cell.modelData.category || "").trim().length > 0
                            textFormat: Text.PlainText
                            text: cell.modelData.category || ""
                            elide: Text.ElideRight
                            color: KvoTheme.grey
                            font.family: KvoTheme.fontFamily
                            font.pixelSize: 12
                        }
                    }
                }
            }
        }

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 20
            y: parent.height - 20 - height
            spacing: 10
            KvoButton {
                objectName: "standalone-teams-later"
                tonal: true
                label: "Später"
                callback: function() { dialog.dialogState.dismiss() }
            }
            KvoButton {
                objectName: "standalone-teams-confirm"
                icon: "download"
                label: dialog.dialogState ? dialog.dialogState.confirmText : ""
                enabled: dialog.dialogState !== null && dialog.dialogState.confirmEnabled
                callback: function() { dialog.dialogState.confirm() }
            }
        }
    }
}
