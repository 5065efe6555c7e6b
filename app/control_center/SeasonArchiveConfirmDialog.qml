import QtQuick
import Korvanto

// "Neue Saison": the season to archive, the new season and the confirmation word. Only the close
// button and "Abbrechen" close it without a result; the barrier does not.
FocusScope {
    id: dialog
    objectName: "seasonArchiveConfirmDialog"
    property KvoSeasonArchiveConfirmDialogState dialogState: null
    readonly property bool english: dialogState ? dialogState.english : false
    anchors.fill: parent
    focus: true

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.55)
    }
    // The barrier takes taps and wheel turns but does not close the dialog.
    MouseArea {
        objectName: "season-archive-outside"
        anchors.fill: parent
        hoverEnabled: true
        onWheel: function(wheel) { wheel.accepted = true }
    }

    KvoCard {
        id: card
        opaque: true
        anchors.centerIn: parent
        width: Math.min(500, dialog.width - 32)
        height: Math.min(header.height + content.implicitHeight + 40, dialog.height - 32)
        clip: true

        MouseArea { anchors.fill: parent }

        BevelBar {
            id: header
            width: parent.width
            title: dialog.english ? "New season" : "Neue Saison"
            HeaderIconButton {
                objectName: "season-archive-close"
                icon: "close"
                pressedCallback: function() { dialog.dialogState.cancel() }
            }
        }
        Flickable {
            anchors.top: header.bottom
            anchors.topMargin: 20
            anchors.bottom: parent.bottom
            width: parent.width
            contentHeight: content.implicitHeight + 20
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Column {
                id: content
                x: 20
                width: parent.width - 40
                spacing: 14
                Text {
                    objectName: "season-archive-team"
                    width: parent.width
                    text: dialog.dialogState ? dialog.dialogState.teamName : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: KvoTheme.textOnSurface
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 17
                    font.bold: true
                }
                Text {
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: dialog.english
                          ? "The main track, extra tracks, and cuts are archived as a ZIP file and then removed "
                            + "from the current season. Cadenzo is retained."
                          : "Hauptlied, Einspieler und Cuts werden als ZIP archiviert und anschließend aus der "
                            + "aktuellen Saison entfernt. Cadenzo bleibt erhalten."
                    color: KvoTheme.grey
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 13
                }
                KvoTextField {
                    objectName: "season-archive-label"
                    width: parent.width
                    label: dialog.english ? "Season to archive" : "Zu archivierende Saison"
                    text: dialog.dialogState ? dialog.dialogState.archiveLabel : ""
                    editedCallback: function(text) { dialog.dialogState.archiveLabel = text }
                }
                KvoTextField {
                    objectName: "season-new-label"
                    width: parent.width
                    label: dialog.english ? "New season" : "Neue Saison"
                    text: dialog.dialogState ? dialog.dialogState.newSeasonLabel : ""
                    editedCallback: function(text) { dialog.dialogState.newSeasonLabel = text }
                }
                KvoTextField {
                    id: confirmField
                    objectName: "season-archive-confirm-word"
                    width: parent.width
                    label: dialog.english ? "Confirmation" : "Bestätigung"
                    hint: dialog.dialogState ? dialog.dialogState.confirmWord : ""
                    text: dialog.dialogState ? dialog.dialogState.confirmation : ""
                    editedCallback: function(text) { dialog.dialogState.confirmation = text }
                    // Enter submits only while confirmed; submit() checks that itself.
                    acceptedCallback: function() { dialog.dialogState.submit() }
                    Component.onCompleted: confirmField.input.forceActiveFocus()
                }
                Row {
                    width: parent.width
                    spacing: 12
                    KvoButton {
                        objectName: "season-archive-submit"
                        width: (parent.width - parent.spacing) / 2
                        fillColor: KvoTheme.buttonDanger
                        icon: "archive"
                        label: dialog.english ? "Archive season" : "Saison archivieren"
                        enabled: dialog.dialogState ? dialog.dialogState.confirmed : false
                        callback: function() { dialog.dialogState.submit() }
                    }
                    KvoButton {
                        objectName: "season-archive-cancel"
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
