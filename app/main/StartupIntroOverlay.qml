import QtQuick
import QtQuick.Controls.Basic
import Korvanto

// The start-up intro over the whole page: the video on black, a spinner until it plays, a fade to
// black at its end, and a bar with the speaker-test pill and the skip button.
Rectangle {
    id: overlay
    objectName: "startupIntroOverlay"
    property string file: ""
    property int volume: 45
    property KvoUiClock uiClock: null
    property var skipCallback: null
    property var finishedCallback: null
    readonly property bool english: KvoLocaleController.english
    readonly property alias overlayState: introState

    color: "black"

    KvoStartupIntroOverlayState {
        id: introState
        uiClock: overlay.uiClock
        volume: overlay.volume
        onSkipped: if (overlay.skipCallback) overlay.skipCallback()
        onFinished: if (overlay.finishedCallback) overlay.finishedCallback()
    }

    // Catches the pointer while the intro shows.
    MouseArea { anchors.fill: parent }

    KvoMpvVideoItem {
        id: video
        anchors.fill: parent
        source: overlay.file
        volume: introState.volume
        onOpened: introState.videoOpened()
        onCompleted: introState.videoCompleted()
        onFailed: introState.videoFailed()
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
        visible: !introState.started
        BusyIndicator {
            anchors.centerIn: parent
            running: parent.visible
            palette.dark: KvoTheme.green
        }
    }

    Rectangle {
        objectName: "introFade"
        anchors.fill: parent
        color: "black"
        opacity: introState.finishing ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 450; easing.type: Easing.InOutCubic } }
        MouseArea {
            anchors.fill: parent
            enabled: introState.finishing
        }
    }

    Item {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        height: 44

        Rectangle {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            height: 36
            width: speakerRow.implicitWidth + 28
            radius: 18
            color: Qt.rgba(1, 1, 1, 0.08)
            Row {
                id: speakerRow
                anchors.centerIn: parent
                spacing: 8
                Text {
                    text: "\u{1F50A}"
                    color: KvoTheme.green
                    font.pixelSize: 16
                }
                Text {
                    text: overlay.english ? "Speaker test" : "Lautsprecher-Test"
                    color: KvoTheme.textOnSurface
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 14
                }
            }
        }

        Button {
            objectName: "introSkip"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            enabled: !introState.finishing
            text: (overlay.english ? "Skip" : "Überspringen") + "  \u23ED"
            font.family: KvoTheme.fontFamily
            onClicked: introState.finish(true)
        }
    }

    Component.onCompleted: video.play()
}
