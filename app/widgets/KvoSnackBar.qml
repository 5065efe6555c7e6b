import QtQuick
import Korvanto

// A short message at the bottom of a dialog; show() replaces the current one.
Rectangle {
    id: bar
    property string text: ""
    property bool shown: false
    function show(message, durationMs) {
        text = message
        shown = true
        hideTimer.interval = durationMs > 0 ? durationMs : 4000
        hideTimer.restart()
    }
    visible: shown
    radius: 12
    color: "#2A2F3C"
    border.color: Qt.rgba(1, 1, 1, 0.12)
    width: Math.min(parent ? parent.width - 32 : 400, label.implicitWidth + 40)
    height: label.implicitHeight + 28

    Text {
        id: label
        anchors.centerIn: parent
        width: Math.min(implicitWidth, bar.width - 40)
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: bar.text
        maximumLineCount: 3
        elide: Text.ElideRight
        color: KvoTheme.textOnSurface
        font.family: KvoTheme.fontFamily
        font.pixelSize: 14
    }
    Timer {
        id: hideTimer
        onTriggered: bar.shown = false
    }
}
