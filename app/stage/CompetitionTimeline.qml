import QtQuick
import Korvanto

// The stage's progress bar under the play button: elapsed time at the left, the countdown at the
// right, pulsing red in the last ten seconds. The values come from CompetitionTimelinePainter.
Item {
    id: timeline
    objectName: "competition-timeline"

    property real positionMs: 0
    property real durationMs: 0
    // The warning pulse runs while true; the gallery stops it at a chosen value.
    property bool animated: true
    property real pulse: 0

    readonly property bool warning: painter.warning
    readonly property real intensity: painter.intensity
    readonly property real strength: painter.strength
    readonly property real progress: painter.progress
    readonly property string elapsedText: painter.elapsedText
    readonly property string remainingText: painter.remainingText

    // The track's height; the painter's constant.
    readonly property real trackHeight: 18

    implicitWidth: 320
    implicitHeight: timeline.trackHeight + 2 + elapsed.implicitHeight

    NumberAnimation on pulse {
        from: 0
        to: 1
        duration: 650
        loops: Animation.Infinite
        running: timeline.animated
    }

    CompetitionTimelinePainter {
        id: painter
        x: -glowMargin
        y: -glowMargin
        width: timeline.width + 2 * glowMargin
        height: timeline.trackHeight + 2 * glowMargin
        glowMargin: 32
        positionMs: timeline.positionMs
        durationMs: timeline.durationMs
        pulse: timeline.pulse
    }
    Text {
        id: elapsed
        objectName: "competition-timeline-elapsed"
        anchors.left: parent.left
        y: timeline.trackHeight + 2
        textFormat: Text.PlainText
        text: timeline.elapsedText
        font.family: "DejaVu Sans Mono"
        font.pixelSize: 12
        font.weight: Font.Black
        color: KvoTheme.grey
    }
    Text {
        objectName: "competition-timeline-remaining"
        anchors.right: parent.right
        y: elapsed.y
        textFormat: Text.PlainText
        text: timeline.remainingText
        font.family: "DejaVu Sans Mono"
        font.pixelSize: 12
        font.weight: Font.Black
        color: KvoTheme.grey
    }
}
