import QtQuick
import Korvanto

// The count-track card: progress fill, header with pick and clear, reset / play / pause, volume
// and repeat. While another source plays (locked) only pause reacts.
Item {
    id: card
    objectName: "cadenzoCard"
    property bool hasTrack: false
    property bool playing: false
    property bool locked: false
    property real positionMs: 0
    property real durationMs: 0
    property int volume: 100
    property string repeat: "Infinity"
    property bool showTrackActions: true
    property var volumeChangedCallback: null
    property var playCallback: null
    property var pauseCallback: null
    property var resetCallback: null
    property var pickTrackCallback: null
    property var clearTrackCallback: null
    property var repeatChangedCallback: null
    readonly property bool english: KvoLocaleController.english

    readonly property real progress: KvoMainDeckRules.progress(positionMs, durationMs)

    implicitHeight: bar.implicitHeight + body.implicitHeight + 16

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: Qt.rgba(1, 1, 1, 0.02)
        border.color: Qt.rgba(1, 1, 1, 0.08)
        clip: true
        Rectangle {
            width: parent.width * card.progress
            height: parent.height
            radius: 20
            color: Qt.rgba(0.18, 0.75, 0.42, 0.10)
        }
    }
    BevelBar {
        id: bar
        width: parent.width
        title: "Cadenzo"
        compact: true
        HeaderIconButton {
            objectName: "cadenzoPickTrackButton"
            visible: card.showTrackActions
            icon: "musicNote"
            pressedCallback: !card.locked ? card.pickTrackCallback : null
        }
        HeaderIconButton {
            objectName: "cadenzoClearTrackButton"
            visible: card.showTrackActions
            icon: "close"
            pressedCallback: !card.locked && card.hasTrack ? card.clearTrackCallback : null
        }
    }
    Column {
        id: body
        anchors.top: bar.bottom
        anchors.topMargin: 12
        x: 12
        width: parent.width - 24
        spacing: 10
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 18
            RoundControlButton {
                objectName: "cadenzoResetButton"
                anchors.verticalCenter: parent.verticalCenter
                size: 42
                icon: "restart"
                pressedCallback: !card.locked && !card.playing && card.positionMs > 0 ? card.resetCallback : null
            }
            CadenzoPlayButton {
                anchors.verticalCenter: parent.verticalCenter
                active: card.hasTrack && !card.playing && !card.locked
                tapCallback: card.playCallback
            }
            RoundControlButton {
                objectName: "cadenzoPauseButton"
                anchors.verticalCenter: parent.verticalCenter
                size: 42
                icon: "pause"
                pressedCallback: card.playing || card.locked ? card.pauseCallback : null
            }
        }
        VolumeBar {
            objectName: "cadenzoVolume"
            width: parent.width
            label: card.english ? "Volume" : "Lautstärke"
            value: card.volume
            compact: true
            opacity: card.locked ? 0.34 : 1
            changedCallback: card.locked ? null : card.volumeChangedCallback
        }
        RepeatBar {
            width: parent.width
            value: card.repeat
            opacity: card.locked ? 0.34 : 1
            changedCallback: card.locked ? null : card.repeatChangedCallback
        }
    }
}
