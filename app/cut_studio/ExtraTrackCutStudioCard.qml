import QtQuick
import Korvanto

// One extra track in the cut studio: its name, a reset button (a double tap switches the
// pause-reset mode where that is offered), PLAY and pause, over a green progress fill.
Item {
    id: card
    objectName: "extra-track-cut-card-" + trackId
    // {id, name}
    property var track: null
    property bool active: false
    property bool playing: false
    property real progress: 0
    property bool disabled: false
    property bool pauseResetMode: false
    property var playCallback: null
    property var pauseCallback: null
    property var resetCallback: null
    property var togglePauseResetModeCallback: null
    // The clock of the reset's tap timing; the real one when null.
    property KvoUiClock uiClock: null
    // Room kept free at the name row's end (the tile's drag handle sits there).
    property real titleEndInset: 0

    readonly property string trackId: track && track.id !== undefined ? String(track.id) : ""
    readonly property bool english: KvoLocaleController.english
    readonly property real fill: active ? Math.max(0, Math.min(1, progress)) : 0
    readonly property bool playEnabled: !disabled && !playing
    readonly property alias resetTaps: taps

    implicitWidth: 266
    implicitHeight: 14 + 22 + 12 + 44 + 14

    KvoResetTaps {
        id: taps
        clock: card.uiClock
        singleTapEnabled: !card.disabled && !card.playing
        doubleTapEnabled: !card.disabled && typeof card.togglePauseResetModeCallback === "function"
        onResetRequested: if (typeof card.resetCallback === "function") card.resetCallback()
        onTogglePauseResetRequested: if (typeof card.togglePauseResetModeCallback === "function")
                                         card.togglePauseResetModeCallback()
    }

    KvoSoftShadow {
        anchors.fill: parent
        radius: 16
        color: "white"
        strength: card.active ? 0.13 : 0
        blur: 12
        offsetY: 0
        layers: 5
    }
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: "#66303035"
    }
    Item {
        objectName: "extraTrackCardProgress"
        width: parent.width * card.fill
        height: parent.height
        clip: true
        Rectangle {
            width: card.width
            height: card.height
            radius: 16
            color: Qt.rgba(0.176, 0.749, 0.424, 0.18)
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: "transparent"
        border.width: 1
        border.color: card.active ? "#66FFFFFF" : Qt.rgba(1, 1, 1, 0.09)
    }

    Row {
        id: nameRow
        x: 14
        y: 14
        width: parent.width - 28
        height: 22
        spacing: 8
        opacity: card.disabled ? 0.34 : 1
        KvoIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 18; height: 18
            name: "musicNote"
            color: KvoTheme.grey
        }
        Text {
            objectName: "extraTrackCardTitle"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 26 - card.titleEndInset
            textFormat: Text.PlainText
            text: KvoCutStudioTileRules.extraTrackCardTitle(card.track && card.track.name ? card.track.name : "",
                                                           card.english)
            elide: Text.ElideRight
            maximumLineCount: 1
            color: KvoTheme.textOnSurface
            font.family: KvoTheme.fontFamily
            font.pixelSize: 15
            font.weight: Font.ExtraBold
        }
    }
    Item {
        x: 14
        y: nameRow.y + nameRow.height + 12
        width: parent.width - 28
        height: 44
        RoundControlButton {
            id: resetButton
            objectName: "extraTrackResetButton"
            size: 44
            icon: "restart"
            highlighted: card.pauseResetMode
            opacity: taps.singleTapEnabled || taps.doubleTapEnabled ? 1 : 0.4
            // Taps go to the tap timing above, which tells single from double taps.
            pressedCallback: null
            doubleTapCallback: null
            MouseArea {
                objectName: "extraTrackResetTapArea"
                anchors.fill: parent
                enabled: taps.singleTapEnabled || taps.doubleTapEnabled
                cursorShape: Qt.PointingHandCursor
                onPressed: taps.tap()
            }
        }
        SegmentPlayButton {
            objectName: "extraTrackPlayButton"
            anchors.left: resetButton.right
            anchors.leftMargin: 10
            anchors.right: pauseButton.left
            anchors.rightMargin: 10
            height: 44
            playEnabled: card.playEnabled
            pressedCallback: card.playEnabled ? card.playCallback : null
        }
        SegmentPauseButton {
            id: pauseButton
            objectName: "extraTrackPauseButton"
            anchors.right: parent.right
            height: 44
            pauseEnabled: card.playing
            pressedCallback: card.playing ? card.pauseCallback : null
        }
    }
}
