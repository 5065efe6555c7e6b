import QtQuick
import Korvanto

// The stage's round play button for the show track: a tap plays, a hold of 420 ms starts the cue
// (sound check) that ends when the finger lifts. The press logic is KvoCompetitionPlayPress; this
// view lays out the label, the painted button and the status line.
Item {
    id: button
    objectName: "competition-play-button"

    property bool canPlay: false
    property bool mainPlaying: false
    property bool cueActive: false
    property var playCallback: null
    property var cueStartCallback: null
    property var cueEndCallback: null
    // The host's stage: cue ends go there instead of to cueEndCallback (see KvoCompetitionPlayPress).
    property QtObject stage: null
    property KvoUiClock uiClock: null
    // The screen's shortest side and the space the layout gives (negative: unbounded).
    property real shortestSide: Window.window ? Math.min(Window.window.width, Window.window.height) : 400
    property real maxWidth: -1
    property real maxHeight: -1
    // The light loop runs while true; the gallery stops it at a chosen phase.
    property bool animated: true
    property real lightPhase: 0

    readonly property var metrics: KvoCompetitionPlayButtonRules.metrics(shortestSide, maxWidth, maxHeight)
    readonly property real diameter: metrics.diameter
    readonly property string look: painter.look
    readonly property bool english: KvoLocaleController.english
    readonly property alias pressLogic: press

    implicitWidth: Math.max(metrics.box, label.implicitWidth, status.implicitWidth)
    implicitHeight: column.implicitHeight
    opacity: canPlay ? 1 : 0.62

    NumberAnimation on lightPhase {
        from: 0
        to: 1
        duration: 8000
        loops: Animation.Infinite
        running: button.animated
    }

    KvoCompetitionPlayPress {
        id: press
        clock: button.uiClock
        playCallback: typeof button.playCallback === "function" ? button.playCallback : null
        cueStartCallback: typeof button.cueStartCallback === "function" ? button.cueStartCallback : null
        cueEndCallback: typeof button.cueEndCallback === "function" ? button.cueEndCallback : null
        stage: button.stage
        cueActive: button.cueActive
    }

    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 0

        Text {
            id: label
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, button.width > 0 ? button.width : implicitWidth)
            text: button.english ? "Main track" : "Hauptlied"
            font.family: KvoTheme.fontFamily
            font.pixelSize: button.metrics.labelFont
            font.weight: Font.Black
            font.letterSpacing: 1.2
            elide: Text.ElideRight
            maximumLineCount: 1
            horizontalAlignment: Text.AlignHCenter
            color: button.look === "notReady" ? Qt.rgba(0.95, 0.96, 0.98, 0.45) : "#F2F5FA"
        }
        Item { width: 1; height: button.metrics.labelGap }
        Item {
            id: box
            objectName: "competition-play-button-box"
            anchors.horizontalCenter: parent.horizontalCenter
            width: button.metrics.box
            height: button.metrics.box

            CompetitionPlayButtonPainter {
                id: painter
                anchors.centerIn: parent
                // Room for the widest glow around the box.
                width: parent.width + 100
                height: parent.height + 100
                diameter: button.diameter
                canPlay: button.canPlay
                mainPlaying: button.mainPlaying
                cueActive: button.cueActive
                lightPhase: button.lightPhase
                buttonScale: button.mainPlaying ? 0.98 : 1
                Behavior on buttonScale { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
            }
            MouseArea {
                id: area
                objectName: "competition-play-button-area"
                anchors.centerIn: parent
                width: button.diameter
                height: button.diameter
                enabled: press.enabled
                cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                onPressed: function(mouse) { press.press(mouse.x, mouse.y) }
                onPositionChanged: function(mouse) { press.move(mouse.x, mouse.y) }
                onReleased: press.release()
                onCanceled: press.cancel()
            }
        }
        Item { width: 1; height: 10 }
        Text {
            id: status
            objectName: "competition-play-button-status"
            anchors.horizontalCenter: parent.horizontalCenter
            text: button.cueActive ? "Cue läuft - loslassen setzt zurück" : "Stage ready"
            font.family: KvoTheme.fontFamily
            font.pixelSize: 11
            font.weight: Font.Bold
            font.letterSpacing: 1.4
            color: button.cueActive ? "#F5DFA0" : "#A8F0CC"
            opacity: button.look === "ready" || button.look === "cue" ? 0.72 : 0
            Behavior on opacity { NumberAnimation { duration: 180 } }
        }
    }
}
