import QtQuick
import Korvanto

// The main deck's seek bar: a drag (or a tap) moves the thumb only; the release seeks.
Item {
    id: scrubber
    objectName: "mainDeckScrubber"
    property real value: 0
    property real durationMs: 0
    property var seekCallback: null

    // Set while a drag runs; null otherwise.
    property var _dragValue: null
    readonly property real shownValue: Math.max(0, Math.min(1, _dragValue !== null ? _dragValue : value))

    implicitHeight: 34

    function valueAt(x) {
        return Math.max(0, Math.min(1, (x - 10) / Math.max(1, width - 20)))
    }
    function release(x) {
        const target = KvoMainDeckRules.scrubberTargetMs(durationMs, valueAt(x))
        _dragValue = null
        if (typeof seekCallback === "function")
            seekCallback(target)
    }

    Rectangle {
        id: track
        x: 10
        width: parent.width - 20
        height: 6
        radius: 3
        anchors.verticalCenter: parent.verticalCenter
        color: Qt.rgba(1, 1, 1, 0.14)
        Rectangle {
            width: parent.width * scrubber.shownValue
            height: parent.height
            radius: 3
            color: "white"
        }
    }
    Rectangle {
        // The touch halo.
        width: 44
        height: 44
        radius: 22
        x: track.x + track.width * scrubber.shownValue - 22
        anchors.verticalCenter: parent.verticalCenter
        color: Qt.rgba(0.18, 0.75, 0.42, 0.18)
        visible: scrubber._dragValue !== null
    }
    Rectangle {
        objectName: "mainDeckScrubberThumb"
        width: 20
        height: 20
        radius: 10
        x: track.x + track.width * scrubber.shownValue - 10
        anchors.verticalCenter: parent.verticalCenter
        color: KvoTheme.green
        border.color: Qt.rgba(1, 1, 1, 0.6)
    }
    MouseArea {
        anchors.fill: parent
        enabled: scrubber.durationMs > 0
        preventStealing: true
        cursorShape: Qt.PointingHandCursor
        onPressed: (mouse) => scrubber._dragValue = scrubber.valueAt(mouse.x)
        onPositionChanged: (mouse) => { if (pressed) scrubber._dragValue = scrubber.valueAt(mouse.x) }
        onReleased: (mouse) => scrubber.release(mouse.x)
        onCanceled: scrubber._dragValue = null
    }
}
