import QtQuick
import Korvanto

// One extra track of a team dialog: its name, its file button and a delete button.
Item {
    id: row
    property KvoExtraTrackDraftItem draft: null
    property var pickCallback: null
    property var removeCallback: null
    property var changedCallback: null
    readonly property bool english: KvoLocaleController.english
    objectName: draft ? "extra-track-row-" + draft.draftId : "extra-track-row"

    implicitHeight: nameField.height
    implicitWidth: 400

    KvoTextField {
        id: nameField
        objectName: "extra-track-name"
        anchors.left: parent.left
        width: Math.max(120, parent.width * 0.42)
        label: "Name"
        hint: row.english ? "e.g. Entrance" : "z.B. Einmarsch"
        text: row.draft ? row.draft.name : ""
        editedCallback: function(value) {
            row.draft.name = value
            if (typeof row.changedCallback === "function") row.changedCallback()
        }
    }
    KvoButton {
        objectName: "extra-track-pick"
        anchors.left: nameField.right
        anchors.leftMargin: 8
        anchors.right: removeButton.left
        anchors.rightMargin: 8
        anchors.bottom: parent.bottom
        height: 46
        tonal: true
        icon: "musicNote"
        label: row.draft ? row.draft.buttonText : ""
        callback: function() { row.pickCallback(row.draft) }
    }
    HeaderIconButton {
        id: removeButton
        objectName: "extra-track-remove"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 3
        icon: "delete"
        pressedCallback: function() { row.removeCallback(row.draft) }
        // Tooltip: "Löschen" / "Delete".
        property string tooltip: row.english ? "Delete" : "Löschen"
    }
}
