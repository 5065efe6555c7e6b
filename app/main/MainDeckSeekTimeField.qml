import QtQuick
import QtQuick.Controls
import Korvanto

// The jump-to-time field of the main deck: a typed time (s, m:ss or h:mm:ss) is sought on submit.
// A text that is not a time turns the field red and keeps the focus; the next edit clears that.
Item {
    id: field
    objectName: "mainDeckSeekTimeField"
    property real positionMs: 0
    property real durationMs: 0
    property var seekCallback: null
    readonly property bool english: KvoLocaleController.english

    property bool _invalid: false
    readonly property bool enabledForInput: durationMs > 0
    readonly property alias text: input.text
    readonly property alias inputFocused: input.activeFocus

    implicitWidth: 112
    implicitHeight: 34

    function _followPosition() {
        if (!input.activeFocus)
            input.text = KvoTimeFunctions.formatTime(positionMs)
    }
    onPositionMsChanged: _followPosition()
    Component.onCompleted: input.text = KvoTimeFunctions.formatTime(positionMs)

    function _submit() {
        const target = KvoMainDeckRules.seekFieldTargetMs(input.text, durationMs)
        if (target === null || target === undefined) {
            _invalid = true
            return
        }
        input.text = KvoTimeFunctions.formatTime(target)
        _invalid = false
        if (typeof seekCallback === "function")
            seekCallback(target)
        input.focus = false
    }

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Qt.rgba(0, 0, 0, 0.28)
        border.width: 1
        border.color: field._invalid ? KvoTheme.red
                                     : (input.activeFocus ? KvoTheme.green : Qt.rgba(1, 1, 1, 0.12))
        opacity: field.enabledForInput ? 1 : 0.45
    }
    TextInput {
        id: input
        objectName: "mainDeckSeekTimeInput"
        anchors.left: parent.left
        anchors.right: jump.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: TextInput.AlignHCenter
        enabled: field.enabledForInput
        maximumLength: KvoMainDeckRules.seekFieldMaxLength()
        inputMethodHints: Qt.ImhPreferNumbers | Qt.ImhTime
        color: field._invalid ? KvoTheme.red : "white"
        selectionColor: Qt.rgba(0.18, 0.75, 0.42, 0.5)
        font.family: KvoTheme.fontFamily
        font.pixelSize: 14
        font.bold: true
        onTextEdited: {
            const kept = KvoMainDeckRules.seekFieldFilter(text)
            if (kept !== text) {
                const cursor = Math.min(cursorPosition, kept.length)
                text = kept
                cursorPosition = cursor
            }
            field._invalid = false
        }
        onAccepted: field._submit()
        Text {
            anchors.centerIn: parent
            visible: input.text.length === 0
            text: "m:ss"
            color: Qt.rgba(1, 1, 1, 0.3)
            font: input.font
        }
        TapHandler {
            onTapped: { input.forceActiveFocus(); input.selectAll() }
        }
    }
    Item {
        id: jump
        objectName: "mainDeckSeekJumpButton"
        anchors.right: parent.right
        width: 28
        height: parent.height
        enabled: field.enabledForInput
        opacity: enabled ? 1 : 0.45
        KvoIcon {
            anchors.centerIn: parent
            width: 16
            height: 16
            name: "arrowForward"
            color: KvoTheme.green
        }
        MouseArea {
            id: jumpArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: field._submit()
            ToolTip.visible: containsMouse
            ToolTip.delay: 400
            ToolTip.text: field.english ? "Jump to time" : "Zu Zeit springen"
        }
    }
}
