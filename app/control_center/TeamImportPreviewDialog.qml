import QtQuick
import Korvanto

// "Team-Paket importieren?": what a package brings and what it replaces, before anything changes.
Item {
    id: dialog
    objectName: "teamImportPreviewDialog"
    property KvoTeamImportPreviewDialogState dialogState: null
    anchors.fill: parent

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.55)
    }
    // A tap outside the card closes the dialog without an answer.
    MouseArea {
        objectName: "team-import-outside"
        anchors.fill: parent
        hoverEnabled: true
        onClicked: dialog.dialogState.dismiss()
        onWheel: function(wheel) { wheel.accepted = true }
    }

    KvoCard {
        opaque: true
        anchors.centerIn: parent
        width: Math.min(460, dialog.width - 32)
        height: header.height + content.height + 40

        MouseArea { anchors.fill: parent }

        BevelBar {
            id: header
            width: parent.width
            title: "Team-Paket importieren?"
        }
        // Never taller than the window: the content scrolls, its last row stays in view.
        KvoDialogScroller {
            id: content
            anchors.top: header.bottom
            anchors.topMargin: 20
            x: 20
            width: parent.width - 40
            spacing: 8
            height: implicitHeight
            maxHeight: dialog.height - 32 - header.height - 40
            Repeater {
                model: dialog.dialogState ? dialog.dialogState.rows : []
                delegate: Item {
                    width: content.width
                    height: 26
                    KvoIcon {
                        id: rowIcon
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18
                        height: 18
                        name: modelData.icon
                        color: KvoTheme.grey
                    }
                    Text {
                        anchors.left: rowIcon.right
                        anchors.leftMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: modelData.label
                        color: KvoTheme.textOnSurface
                        font.family: KvoTheme.fontFamily
                        font.pixelSize: 14
                        font.bold: true
                    }
                    Text {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: modelData.value
                        color: KvoTheme.green
                        font.family: KvoTheme.fontFamily
                        font.pixelSize: 14
                        font.bold: true
                    }
                }
            }
            Item { width: 1; height: 4 }
            Repeater {
                model: dialog.dialogState ? dialog.dialogState.nameBoxes : []
                delegate: Rectangle {
                    width: content.width
                    height: boxText.implicitHeight + 16
                    radius: 10
                    color: Qt.rgba(1, 1, 1, 0.05)
                    border.color: Qt.rgba(1, 1, 1, 0.08)
                    Text {
                        id: boxText
                        x: 10
                        y: 8
                        width: parent.width - 20
                        text: modelData
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        color: KvoTheme.grey
                        font.family: KvoTheme.fontFamily
                        font.pixelSize: 12
                        font.bold: true
                    }
                }
            }
            Text {
                width: content.width
                wrapMode: Text.WordWrap
                text: "Bestehende Teams mit gleicher ID und Musikdateien mit gleichem Pfad werden ersetzt. "
                      + "Vor dem Import wird automatisch eine lokale Sicherung erstellt."
                color: KvoTheme.grey
                font.family: KvoTheme.fontFamily
                font.pixelSize: 12
            }
            foot: Row {
                width: content.width
                spacing: 12
                KvoButton {
                    objectName: "team-import-cancel"
                    width: (parent.width - parent.spacing) / 2
                    tonal: true
                    label: "Abbrechen"
                    callback: function() { dialog.dialogState.cancel() }
                }
                KvoButton {
                    objectName: "team-import-confirm"
                    width: (parent.width - parent.spacing) / 2
                    icon: "unarchive"
                    label: "Importieren"
                    callback: function() { dialog.dialogState.accept() }
                }
            }
        }
    }
}
