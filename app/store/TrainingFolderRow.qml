import QtQuick
import Korvanto

// One training folder in the settings: its label and path, "Ordner" to pick another and a reset
// button that is disabled without a reset action.
Item {
    id: row
    property string label: ""
    property string path: ""
    property var pickCallback: null
    property var resetCallback: null
    implicitHeight: 56
    implicitWidth: 420

    Column {
        anchors.left: parent.left
        anchors.right: pickButton.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: row.label
            elide: Text.ElideRight
            color: KvoTheme.textOnSurface
            font.family: KvoTheme.fontFamily
            font.pixelSize: 15
            font.bold: true
        }
        Text {
            objectName: "special-folder-path"
            width: parent.width
            textFormat: Text.PlainText
            text: KvoTeamDialogRules.specialFolderRowPath(row.path)
            elide: Text.ElideRight
            maximumLineCount: 1
            color: KvoTheme.grey
            font.family: KvoTheme.fontFamily
            font.pixelSize: 12
        }
    }
    KvoButton {
        id: pickButton
        objectName: "special-folder-pick"
        anchors.right: resetButton.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        height: 42
        tonal: true
        icon: "folder"
        label: "Ordner"
        callback: row.pickCallback
    }
    HeaderIconButton {
        id: resetButton
        objectName: "special-folder-reset"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        icon: "restart"
        // Tooltip: "Standardordner nutzen".
        property string tooltip: "Standardordner nutzen"
        pressedCallback: row.resetCallback
    }
}
