import QtQuick
import Korvanto

// The two main programs of the edit dialog: a header, the name and the song of each. These texts
// are German in both languages.
Column {
    id: editor
    property var drafts: []
    property var pickTrackCallback: null
    spacing: 12

    Repeater {
        model: editor.drafts
        delegate: Column {
            id: programColumn
            required property var modelData
            required property int index
            width: editor.width
            spacing: 10
            Rectangle {
                visible: programColumn.index > 0
                width: parent.width
                height: 1
                color: Qt.rgba(1, 1, 1, 0.08)
            }
            Text {
                textFormat: Text.PlainText
                text: "Hauptprogramm " + (programColumn.index + 1)
                color: KvoTheme.textOnSurface
                font.family: KvoTheme.fontFamily
                font.pixelSize: 14
                font.bold: true
            }
            KvoTextField {
                objectName: "main-program-name-" + programColumn.modelData.draftId
                width: parent.width
                label: programColumn.index === 0 ? "Programmname" : "Zweites Programm"
                hint: programColumn.index === 0 ? "z. B. Garde" : "z. B. Showtanz"
                text: programColumn.modelData.name
                editedCallback: function(value) { programColumn.modelData.name = value }
            }
            TeamEditActionRow {
                objectName: "main-program-track-" + programColumn.modelData.draftId
                width: parent.width
                icon: "audioFile"
                title: "Lied auswählen"
                subtitle: programColumn.modelData.trackSubtitle
                tapCallback: function() { editor.pickTrackCallback(programColumn.modelData) }
            }
        }
    }
}
