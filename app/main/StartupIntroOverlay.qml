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
                KvoIcon {
                    width: 18
                    height: 18
                    anchors.verticalCenter: parent.verticalCenter
                    name: "volume"
                    color: KvoTheme.green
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
            id: skip
            objectName: "introSkip"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            height: 36
            enabled: !introState.finishing
            text: overlay.english ? "Skip" : "Überspringen"
            font.family: KvoTheme.fontFamily
            font.pixelSize: 14
            font.bold: true
            leftPadding: 16
            rightPadding: 16
            onClicked: introState.finish(true)
            contentItem: Row {
                spacing: 8
                Item {
                    width: 18
                    height: 18
                    anchors.verticalCenter: parent.verticalCenter
                    // The skip symbol: a play triangle against a bar.
                    KvoIcon { width: 16; height: 18; name: "play"; color: KvoTheme.textOnSurface }
                    Rectangle { x: 14; y: 3; width: 3; height: 12; radius: 1; color: KvoTheme.textOnSurface }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: skip.text
                    font: skip.font
                    color: KvoTheme.textOnSurface
                }
            }
            background: Rectangle {
                radius: 18
                color: skip.down ? Qt.rgba(1, 1, 1, 0.22) : Qt.rgba(1, 1, 1, 0.14)
                opacity: skip.enabled ? 1 : 0.5
            }
        }
    }

    Component.onCompleted: video.play()
}
