import QtQuick
import QtQuick.Controls.Basic
import Korvanto

// A field of the account page's forms: the shared text field, an optional visibility button for a
// password, and the field's error text (set when the form was submitted) below it in red.
Column {
    id: field
    property string label: ""
    property string text: ""
    property string errorText: ""
    property bool password: false
    property bool obscured: true
    property var editedCallback: null
    property var acceptedCallback: null
    property var toggleCallback: null
    readonly property alias input: textField.input
    spacing: 4

    KvoTextField {
        id: textField
        objectName: field.objectName + "-field"
        width: field.width
        label: field.label
        text: field.text
        editedCallback: field.editedCallback
        acceptedCallback: field.acceptedCallback
        input.echoMode: field.password && field.obscured ? TextInput.Password : TextInput.Normal
        input.rightPadding: field.password ? 46 : 14
        input.inputMethodHints: field.password ? Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                                               : Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
    }
    Item {
        // The visibility button, laid over the field's right end.
        parent: textField.input
        visible: field.password
        anchors.right: parent ? parent.right : undefined
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        width: 42
        height: 42
        KvoIcon {
            anchors.centerIn: parent
            width: 20
            height: 20
            name: field.obscured ? "visibility" : "visibilityOff"
            color: KvoTheme.grey
        }
        MouseArea {
            id: toggleArea
            objectName: field.objectName + "-visibility"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: if (typeof field.toggleCallback === "function") field.toggleCallback()
            KvoToolTip {
                visible: toggleArea.containsMouse
                delay: 400
                text: field.obscured ? KvoTexts.tr("Passwort anzeigen", "Show password")
                                     : KvoTexts.tr("Verbergen", "Hide")
            }
        }
    }
    Text {
        objectName: field.objectName + "-error"
        visible: field.errorText.length > 0
        width: field.width
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: field.errorText
        color: KvoTheme.red
        font.family: KvoTheme.fontFamily
        font.pixelSize: 13
    }
}
