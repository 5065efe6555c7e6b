import QtQuick
import Korvanto

// The device name of the settings: "Gerätename", a field and "Speichern", in one row from 520 wide,
// else one under the other. An empty submit shows the name again; a name changed elsewhere reaches
// the field only while it still shows the old name. German only.
Rectangle {
    id: editor
    objectName: "hostNameEditor"
    property string name: ""
    property var submitCallback: null
    readonly property bool oneRow: width >= 520
    // The name the field was last given, to tell an untouched field from an edited one.
    property string _shownName: ""
    readonly property alias fieldText: field.text
    implicitHeight: (oneRow ? Math.max(label.implicitHeight, 46) : label.implicitHeight + 10 + 46 + 10 + button.height) + 24
    radius: 8
    color: KvoTheme.faintFill
    border.color: KvoTheme.faintBorder

    function submit() {
        const text = field.text.trim()
        if (text.length === 0) {
            field.text = editor.name
            return
        }
        if (typeof editor.submitCallback === "function")
            editor.submitCallback(text)
    }
    function setFieldText(text) { field.text = text }

    Component.onCompleted: {
        field.text = name
        _shownName = name
    }
    onNameChanged: {
        if (field.text.trim() === _shownName.trim())
            field.text = name
        _shownName = name
    }

    Text {
        id: label
        x: 12
        y: editor.oneRow ? (editor.height - height) / 2 : 12
        width: editor.oneRow ? editor.width - 24 - 280 - 10 - button.width - 10 : editor.width - 24
        text: "Gerätename"
        elide: Text.ElideRight
        color: KvoTheme.textOnSurface
        font.family: KvoTheme.fontFamily
        font.pixelSize: 14
        font.weight: Font.Black
    }
    KvoTextField {
        id: field
        objectName: "host-name-field"
        x: editor.oneRow ? editor.width - 12 - button.width - 10 - 280 : 12
        y: editor.oneRow ? (editor.height - 46) / 2 : label.y + label.height + 10
        width: editor.oneRow ? 280 : Math.min(editor.width - 24, 420)
        hint: "z.B. Blaue Matte"
        editedCallback: function(value) { field.text = value }
        acceptedCallback: function() { editor.submit() }
    }
    HeaderPrimaryButton {
        id: button
        objectName: "host-name-save"
        x: editor.oneRow ? editor.width - 12 - width : 12
        y: editor.oneRow ? (editor.height - height) / 2 : field.y + 46 + 10
        label: "Speichern"
        pressedCallback: function() { editor.submit() }
    }
}
