import QtQuick
import Korvanto

// Asks for this device's name before its first connection. German only. A tap beside the card
// does not close it; "Abbrechen" does, "Speichern" only with a name that is not blank.
Item {
    id: dialog
    objectName: "remoteNameDialog"
    property KvoRemoteNameDialogState dialogState: null
    anchors.fill: parent

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.55)
    }
    // Takes the taps beside the card without closing the dialog.
    MouseArea {
        objectName: "remote-name-outside"
        anchors.fill: parent
        hoverEnabled: true
        onWheel: function(wheel) { wheel.accepted = true }
    }

    KvoCard {
        id: card
        opaque: true
        anchors.centerIn: parent
        width: Math.min(440, dialog.width - 32)
        height: header.height + content.height + 40

        MouseArea { anchors.fill: parent }

        BevelBar {
            id: header
            width: parent.width
            title: dialog.dialogState ? dialog.dialogState.title : ""
        }
        Column {
            id: content
            anchors.top: header.bottom
            anchors.topMargin: 20
            x: 20
            width: parent.width - 40
            spacing: 14
            Text {
                objectName: "remote-name-message"
                width: parent.width
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: dialog.dialogState ? dialog.dialogState.message : ""
                color: KvoTheme.grey
                font.family: KvoTheme.fontFamily
                font.pixelSize: 14
            }
            KvoTextField {
                id: nameField
                objectName: "remote-name-field"
                width: parent.width
                label: dialog.dialogState ? dialog.dialogState.fieldLabel : ""
                hint: dialog.dialogState ? dialog.dialogState.hint : ""
                acceptedCallback: function() { dialog.dialogState.save(nameField.input.text) }
                Component.onCompleted: input.forceActiveFocus()
            }
            Row {
                width: parent.width
                spacing: 12
                KvoButton {
                    objectName: "remote-name-cancel"
                    width: (parent.width - parent.spacing) / 2
                    tonal: true
                    label: "Abbrechen"
                    callback: function() { dialog.dialogState.cancel() }
                }
                KvoButton {
                    objectName: "remote-name-save"
                    width: (parent.width - parent.spacing) / 2
                    label: "Speichern"
                    callback: function() { dialog.dialogState.save(nameField.input.text) }
                }
            }
        }
    }
}
