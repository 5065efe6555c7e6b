import QtQuick
import Korvanto

// The extra tracks of a team dialog: a header with "Hinzufügen", the hint when there are none,
// otherwise one row per draft.
Column {
    id: editor
    property var drafts: []
    property var addCallback: null
    property var pickCallback: null
    property var removeCallback: null
    property var changedCallback: null
    readonly property bool english: KvoLocaleController.english
    spacing: 10

    Item {
        width: editor.width
        height: addButton.height
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: editor.english ? "Extra tracks" : "Einspieler"
            color: KvoTheme.textOnSurface
            font.family: KvoTheme.fontFamily
            font.pixelSize: 15
            font.bold: true
        }
        KvoButton {
            id: addButton
            objectName: "extra-track-add"
            anchors.right: parent.right
            height: 40
            tonal: true
            icon: "add"
            label: editor.english ? "Add" : "Hinzufügen"
            callback: function() { editor.addCallback() }
        }
    }
    Text {
        objectName: "extraTrackHint"
        visible: editor.drafts.length === 0
        width: editor.width
        wrapMode: Text.WordWrap
        text: editor.english ? "Add extra tracks for sequences such as entrance, exit, or encore."
                             : "Lege zusätzliche Musikstücke wie Einmarsch, Ausmarsch oder Zugabe an."
        color: KvoTheme.grey
        font.family: KvoTheme.fontFamily
        font.pixelSize: 13
    }
    Repeater {
        model: editor.drafts
        delegate: ExtraTrackDraftRow {
            required property var modelData
            width: editor.width
            draft: modelData
            pickCallback: editor.pickCallback
            removeCallback: editor.removeCallback
            changedCallback: editor.changedCallback
        }
    }
}
