import QtQuick
import Korvanto

// "Teams senden": the QR code another host scans, the package address and a button that copies it.
Item {
    id: dialog
    objectName: "teamSendDialog"
    property KvoTeamSendDialogState dialogState: null
    anchors.fill: parent

    readonly property var viewport: KvoLayout.viewport(width, height)
    readonly property bool touch: viewport.prefersTouchLayout
    readonly property real inset: touch ? 16 : 24
    readonly property real qrSide: touch ? 190 : 220

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.55)
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onWheel: function(wheel) { wheel.accepted = true }
    }

    KvoCard {
        id: card
        objectName: "team-send-card"
        opaque: true
        anchors.centerIn: parent
        width: dialog.touch ? Math.min(390, dialog.width - 32) : 430
        height: header.height + content.height + 2 * dialog.inset

        MouseArea { anchors.fill: parent }

        BevelBar {
            id: header
            width: parent.width
            title: "Teams senden"
            HeaderIconButton {
                objectName: "team-send-close"
                icon: "close"
                pressedCallback: function() { dialog.dialogState.close() }
            }
        }
        // Never taller than the window: the content scrolls, its last row stays in view.
        KvoDialogScroller {
            id: content
            anchors.top: header.bottom
            anchors.topMargin: dialog.inset
            x: dialog.inset
            width: parent.width - 2 * dialog.inset
            spacing: 16
            height: implicitHeight
            maxHeight: dialog.height - 32 - header.height - 2 * dialog.inset
            Text {
                objectName: "team-send-message"
                width: parent.width
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: dialog.dialogState ? dialog.dialogState.message : ""
                color: KvoTheme.grey
                font.family: KvoTheme.fontFamily
                font.pixelSize: 14
            }
            Rectangle {
                objectName: "team-send-qr-box"
                anchors.horizontalCenter: parent.horizontalCenter
                width: dialog.qrSide
                height: dialog.qrSide
                radius: 16
                color: "white"
                KvoQrCode {
                    objectName: "team-send-qr"
                    anchors.fill: parent
                    anchors.margins: 10
                    errorCorrectionLevel: "L"
                    quietZone: 0
                    text: dialog.dialogState ? dialog.dialogState.payload : ""
                }
            }
            TextEdit {
                objectName: "team-send-address"
                width: parent.width
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                horizontalAlignment: TextEdit.AlignHCenter
                textFormat: TextEdit.PlainText
                text: dialog.dialogState ? dialog.dialogState.address : ""
                color: KvoTheme.textOnSurface
                font.family: KvoTheme.fontFamily
                font.pixelSize: 13
            }
            foot: KvoButton {
                objectName: "team-send-copy"
                width: parent.width
                tonal: true
                icon: "link"
                label: "Adresse kopieren"
                callback: function() { dialog.dialogState.copyAddress() }
            }
        }
    }
}
