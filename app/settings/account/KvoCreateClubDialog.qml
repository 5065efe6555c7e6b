import QtQuick
import Korvanto

// Asks for the name of a new club. "Anlegen" and Enter submit (a name of fewer than 2 characters
// does nothing); "Abbrechen" closes without a result. A tap beside the card does nothing.
Item {
    id: dialog
    objectName: "createClubDialog"
    property KvoCreateClubDialogState dialogState: null
    function submit() { if (dialog.dialogState) dialog.dialogState.submit(nameField.input.text) }
    anchors.fill: parent

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.55)
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onWheel: function(wheel) { wheel.accepted = true }
    }
    Keys.onEscapePressed: if (dialog.dialogState) dialog.dialogState.cancel()

    KvoCard {
        opaque: true
        anchors.centerIn: parent
        width: Math.min(440, dialog.width - 32)
        height: header.height + content.height + 40

        MouseArea { anchors.fill: parent }

        BevelBar {
            id: header
            width: parent.width
            title: KvoTexts.tr("Verein anlegen", "Create club")
        }
        Column {
            id: content
            anchors.top: header.bottom
            anchors.topMargin: 20
            x: 20
            width: parent.width - 40
            spacing: 14
            KvoTextField {
                id: nameField
                objectName: "create-club-name"
                width: parent.width
                label: KvoTexts.tr("Vereinsname", "Club name")
                input.maximumLength: dialog.dialogState ? dialog.dialogState.maximumLength : 120
                input.inputMethodHints: Qt.ImhNoPredictiveText
                acceptedCallback: function() { dialog.submit() }
                Component.onCompleted: input.forceActiveFocus()
            }
            Row {
                width: parent.width
                spacing: 12
                KvoButton {
                    objectName: "create-club-cancel"
                    width: (parent.width - parent.spacing) / 2
                    tonal: true
                    label: KvoTexts.tr("Abbrechen", "Cancel")
                    callback: function() { dialog.dialogState.cancel() }
                }
                KvoButton {
                    objectName: "create-club-submit"
                    width: (parent.width - parent.spacing) / 2
                    label: KvoTexts.tr("Anlegen", "Create")
                    callback: function() { dialog.submit() }
                }
            }
        }
    }
}
