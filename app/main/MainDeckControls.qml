import QtQuick
import Korvanto

// The main deck's button row: reset (a double tap toggles the pause-reset mode), play, pause.
Item {
    id: controls
    objectName: "mainDeckControls"
    property bool canPlay: false
    property bool busy: false
    property bool czPlaying: false
    property real positionMs: 0
    property bool pauseResetModeOn: false
    property var playCallback: null
    property var pauseCallback: null
    property var resetCallback: null
    property var togglePauseResetCallback: null
    // The clock of the reset's tap timing; the real one when null.
    property KvoUiClock uiClock: null

    readonly property bool resetPossible: KvoMainDeckRules.resetPossible(czPlaying, busy, positionMs)
    readonly property bool playEnabled: KvoMainDeckRules.playEnabled(canPlay, busy, czPlaying)
    readonly property bool pauseEnabled: KvoMainDeckRules.pauseEnabled(busy, czPlaying)
    readonly property alias resetTaps: taps

    implicitHeight: 64

    KvoResetTaps {
        id: taps
        clock: controls.uiClock
        singleTapEnabled: controls.resetPossible
        doubleTapEnabled: typeof controls.togglePauseResetCallback === "function"
        onResetRequested: if (typeof controls.resetCallback === "function") controls.resetCallback()
        onTogglePauseResetRequested: if (typeof controls.togglePauseResetCallback === "function")
                                         controls.togglePauseResetCallback()
    }

    RoundControlButton {
        id: resetButton
        objectName: "mainDeckResetButton"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        size: 48
        icon: "restart"
        highlighted: controls.pauseResetModeOn
        opacity: taps.singleTapEnabled || taps.doubleTapEnabled ? 1 : 0.4
        // Taps go to the tap timing above, which tells single from double taps.
        pressedCallback: null
        doubleTapCallback: null
        MouseArea {
            objectName: "mainDeckResetTapArea"
            anchors.fill: parent
            enabled: taps.singleTapEnabled || taps.doubleTapEnabled
            cursorShape: Qt.PointingHandCursor
            onPressed: taps.tap()
        }
    }
    BigPlayButton {
        objectName: "mainDeckPlayButton"
        anchors.left: resetButton.right
        anchors.right: pauseButton.left
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        height: 64
        size: 64
        playEnabled: controls.playEnabled
        pressedCallback: controls.playCallback
    }
    RoundControlButton {
        id: pauseButton
        objectName: "mainDeckPauseButton"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        size: 48
        icon: "pause"
        pressedCallback: controls.pauseEnabled ? controls.pauseCallback : null
    }
}
