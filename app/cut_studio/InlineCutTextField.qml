import QtQuick
import Korvanto

// A dense one-line field of a cut card that commits its text on enter, on a tap outside it and
// when it loses focus, and shows the application's value again after a refused edit (see
// KvoInlineCutTextCommit). Without submittedCallback it only shows the value.
Item {
    id: field
    // The application's value.
    property string value: ""
    property bool inputEnabled: true
    property var submittedCallback: null
    property string hintText: ""
    property alias font: input.font
    property color textColor: KvoTheme.textOnSurface
    property int horizontalAlignment: TextInput.AlignLeft
    // Qt.ImhNone: plain text.
    property int inputMethodHints: Qt.ImhNone

    readonly property alias text: input.text
    readonly property alias inputItem: input
    readonly property alias committing: commit.committing

    implicitWidth: 120
    implicitHeight: input.contentHeight + 12

    KvoInlineCutTextCommit {
        id: commit
        value: field.value
        field: input
        focused: input.activeFocus
        onSubmitted: function(text) {
            if (typeof field.submittedCallback === "function")
                field.submittedCallback(text)
        }
        onTextReplaced: {
            input.text = commit.text
            input.cursorPosition = input.text.length
        }
        onFocusReleaseRequested: input.focus = false
    }
    Component.onCompleted: input.text = commit.text

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: "transparent"
        border.width: input.activeFocus ? 1 : 0
        border.color: KvoTheme.green
    }
    TextInput {
        id: input
        objectName: field.objectName.length > 0 ? field.objectName + "-input" : ""
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        verticalAlignment: TextInput.AlignVCenter
        horizontalAlignment: field.horizontalAlignment
        inputMethodHints: field.inputMethodHints
        enabled: field.inputEnabled
        readOnly: !field.inputEnabled
        activeFocusOnPress: field.inputEnabled
        clip: true
        // Scrolled to its cursor, the field shows a long text's end; while it is not being edited
        // the text is shown from its start instead (see shownText).
        color: activeFocus ? field.textColor : "transparent"
        selectionColor: Qt.rgba(0.18, 0.75, 0.42, 0.5)
        selectByMouse: true
        font.family: KvoTheme.fontFamily
        font.pixelSize: 14
        onTextEdited: commit.edit(text)
        onAccepted: commit.finishEditing()

        Text {
            id: shownText
            objectName: field.objectName.length > 0 ? field.objectName + "-shown" : ""
            anchors.fill: parent
            visible: !input.activeFocus && input.text.length > 0
            textFormat: Text.PlainText
            text: input.text
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: input.horizontalAlignment
            color: field.textColor
            font: input.font
        }
        Text {
            anchors.fill: parent
            visible: input.text.length === 0
            textFormat: Text.PlainText
            text: field.hintText
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: input.horizontalAlignment
            color: Qt.rgba(1, 1, 1, 0.34)
            font: input.font
        }
    }
}
