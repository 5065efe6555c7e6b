import QtQuick
import Korvanto

// Confirms the deletion of one team by a typed word ("Löschen" / "Delete").
Item {
    id: dialog
    objectName: "teamDeleteDialog"
    property KvoTeamDeleteDialogState dialogState: null
    readonly property bool english: KvoLocaleController.english
    anchors.fill: parent

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.55)
    }
    // A tap outside the card dismisses the dialog without an answer.
    MouseArea {
        objectName: "team-delete-outside"
        anchors.fill: parent
        hoverEnabled: true
        onClicked: dialog.dialogState.dismiss()
        onWheel: function(wheel) { wheel.accepted = true }
    }

    KvoCard {
        id: card
        opaque: true
        anchors.centerIn: parent
        width: Math.min(460, dialog.width - 32)
        height: header.height + content.height + 40

        MouseArea { anchors.fill: parent } // taps on the card stay on it

        BevelBar {
            id: header
            width: parent.width
            title: dialog.english ? "Delete team" : "Team löschen"
            HeaderIconButton {
                objectName: "team-delete-close"
                icon: "close"
                pressedCallback: function() { dialog.dialogState.cancel() }
            }
        }
        Column {
            id: content
            anchors.top: header.bottom
            anchors.topMargin: 20
            x: 20
            width: parent.width - 40
            spacing: 14
            Text {
                objectName: "team-delete-name"
                width: parent.width
                textFormat: Text.PlainText
                text: dialog.dialogState ? dialog.dialogState.teamName : ""
                elide: Text.ElideRight
                maximumLineCount: 1
                color: KvoTheme.textOnSurface
                font.family: KvoTheme.fontFamily
                font.pixelSize: 22
                font.bold: true
            }
            Text {
                objectName: "team-delete-explanation"
                width: parent.width
                wrapMode: Text.WordWrap
                text: dialog.english ? "This team and its associated file will be removed. Enter Delete to confirm."
                                     : "Dieses Team und die zugehörige Datei werden entfernt. Zum Bestätigen bitte Löschen eingeben."
                color: KvoTheme.grey
                font.family: KvoTheme.fontFamily
                font.pixelSize: 14
            }
            KvoTextField {
                id: confirmField
                objectName: "team-delete-confirmation"
                width: parent.width
                label: dialog.english ? "Confirmation" : "Bestätigung"
                hint: dialog.english ? "Delete" : "Löschen"
                text: dialog.dialogState ? dialog.dialogState.typed : ""
                editedCallback: function(value) { dialog.dialogState.typed = value }
                acceptedCallback: function() { dialog.dialogState.confirm() }
                Component.onCompleted: input.forceActiveFocus()
            }
            Row {
                width: parent.width
                spacing: 12
                KvoButton {
                    objectName: "team-delete-confirm"
                    width: (parent.width - parent.spacing) / 2
                    label: dialog.english ? "Delete permanently" : "Endgültig löschen"
                    fillColor: KvoTheme.buttonDanger
                    enabled: dialog.dialogState !== null && dialog.dialogState.confirmed
                    callback: function() { dialog.dialogState.confirm() }
                }
                KvoButton {
                    objectName: "team-delete-cancel"
                    width: (parent.width - parent.spacing) / 2
                    tonal: true
                    label: dialog.english ? "Cancel" : "Abbrechen"
                    callback: function() { dialog.dialogState.cancel() }
                }
            }
        }
    }
}
