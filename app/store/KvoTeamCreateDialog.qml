import QtQuick
import Korvanto

// The modal dialog that creates a team. It only collects the entries; its state completes with
// them (or with nothing) and the team operations do the rest.
Item {
    id: dialog
    objectName: "teamCreateDialog"
    property KvoTeamCreateDialogState dialogState: null
    readonly property bool english: KvoLocaleController.english
    readonly property size frame: KvoTeamDialogRules.createDialogSize(width, height)
    anchors.fill: parent

    // The page behind is darkened and takes no input while the dialog is open.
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
        opaque: true
        clip: true
        anchors.centerIn: parent
        width: dialog.frame.width
        height: Math.min(header.height + body.contentHeight, dialog.frame.height)

        BevelBar {
            id: header
            width: parent.width
            title: dialog.english ? "New team" : "Neues Team"
            HeaderIconButton {
                objectName: "team-create-close"
                icon: "close"
                pressedCallback: function() { dialog.dialogState.cancel() }
            }
        }
        Flickable {
            id: body
            anchors.top: header.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            contentHeight: column.height + 40
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            onMovementStarted: Qt.inputMethod.hide()

            Column {
                id: column
                x: 20
                y: 20
                width: body.width - 40
                spacing: 14

                // A full library takes no new team: the dialog says so and cannot create one.
                Text {
                    objectName: "team-create-cap"
                    width: parent.width
                    visible: text !== ""
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    text: dialog.dialogState ? dialog.dialogState.capText : ""
                    color: KvoTheme.amber
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 14
                    font.bold: true
                }
                KvoTextField {
                    id: clubField
                    objectName: "team-create-club"
                    width: parent.width
                    label: dialog.english ? "Club" : "Verein"
                    text: dialog.dialogState ? dialog.dialogState.club : ""
                    editedCallback: function(value) { dialog.dialogState.club = value }
                    acceptedCallback: function() { nameField.input.forceActiveFocus() }
                }
                KvoTextField {
                    id: nameField
                    objectName: "team-create-name"
                    width: parent.width
                    label: dialog.english ? "Team name" : "Teamname"
                    text: dialog.dialogState ? dialog.dialogState.name : ""
                    editedCallback: function(value) { dialog.dialogState.name = value }
                    acceptedCallback: function() { categoryField.input.forceActiveFocus() }
                }
                KvoTextField {
                    id: categoryField
                    objectName: "team-create-category"
                    width: parent.width
                    label: dialog.english ? "Category" : "Kategorie"
                    text: dialog.dialogState ? dialog.dialogState.category : ""
                    editedCallback: function(value) { dialog.dialogState.category = value }
                    acceptedCallback: function() { dialog.dialogState.save() }
                }
                MusicSetupSelector {
                    width: parent.width
                    value: dialog.dialogState ? dialog.dialogState.musicSetup : "compact"
                    description: dialog.dialogState ? dialog.dialogState.musicSetupDescription : ""
                    changedCallback: function(value) { dialog.dialogState.musicSetup = value }
                }
                ExtraTrackEditor {
                    objectName: "team-create-extra-tracks"
                    width: parent.width
                    visible: dialog.dialogState !== null && dialog.dialogState.musicSetup === "extended"
                    drafts: dialog.dialogState ? dialog.dialogState.extraTracks : []
                    addCallback: function() { dialog.dialogState.addExtraTrack() }
                    pickCallback: function(draft) { dialog.dialogState.pickExtraTrack(draft) }
                    removeCallback: function(draft) { dialog.dialogState.removeExtraTrack(draft) }
                }
                TeamEditActionRow {
                    objectName: "team-create-pick-track"
                    width: parent.width
                    icon: "musicNote"
                    title: dialog.english ? "Choose track" : "Lied wählen"
                    subtitle: dialog.dialogState ? dialog.dialogState.trackSubtitle : ""
                    tapCallback: function() { dialog.dialogState.pickTrack() }
                }
                TeamEditActionRow {
                    objectName: "team-create-icon"
                    width: parent.width
                    icon: "image"
                    title: dialog.english ? "Choose icon" : "Icon wählen"
                    subtitle: dialog.english ? "Not connected yet" : "Noch nicht verbunden"
                }
                Row {
                    width: parent.width
                    spacing: 12
                    KvoButton {
                        objectName: "team-create-save"
                        width: (parent.width - parent.spacing) / 2
                        label: dialog.english ? "Create team" : "Team anlegen"
                        fillColor: KvoTheme.buttonPrimary
                        enabled: dialog.dialogState !== null && dialog.dialogState.canSave
                        callback: function() { dialog.dialogState.save() }
                    }
                    KvoButton {
                        objectName: "team-create-cancel"
                        width: (parent.width - parent.spacing) / 2
                        tonal: true
                        label: dialog.english ? "Cancel" : "Abbrechen"
                        callback: function() { dialog.dialogState.cancel() }
                    }
                }
            }
        }
    }
}
