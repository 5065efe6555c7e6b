import QtQuick
import QtQuick.Controls.Basic
import Korvanto

// A labelled text field of the dialogs: the label above a rounded dark field with a hint.
Column {
    id: field
    property string label: ""
    property string hint: ""
    property string text: ""
    property string icon: ""
    // Called with the new text on every edit, and when Enter is pressed.
    property var editedCallback: null
    property var acceptedCallback: null
    property alias input: input
    spacing: 6

    Text {
        visible: field.label.length > 0
        textFormat: Text.PlainText
        text: field.label
        color: KvoTheme.grey
        font.family: KvoTheme.fontFamily
        font.pixelSize: 13
    }
    TextField {
        id: input
        objectName: field.objectName + "-input"
        width: field.width
        height: 46
        leftPadding: field.icon.length > 0 ? 42 : 14
        rightPadding: 14
        text: field.text
        placeholderText: field.hint
        placeholderTextColor: KvoTheme.muted
        color: KvoTheme.textOnSurface
        selectionColor: KvoTheme.primary
        font.family: KvoTheme.fontFamily
        font.pixelSize: 15
        verticalAlignment: TextInput.AlignVCenter
        background: Rectangle {
            radius: 12
            color: Qt.rgba(1, 1, 1, 0.05)
            border.width: input.activeFocus ? 1.5 : 1
            border.color: input.activeFocus ? KvoTheme.primary : Qt.rgba(1, 1, 1, 0.12)
        }
        // Every change that did not come from `text` itself (typing, pasting, input methods).
        onTextChanged: if (text !== field.text && typeof field.editedCallback === "function")
                           field.editedCallback(text)
        onAccepted: if (typeof field.acceptedCallback === "function") field.acceptedCallback()

        KvoIcon {
            visible: field.icon.length > 0
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            name: field.icon
            color: KvoTheme.grey
        }
    }
}
