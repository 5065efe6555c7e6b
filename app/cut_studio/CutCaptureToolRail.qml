import QtQuick
import QtQuick.Controls.Basic
import Korvanto

// The cut studio's tool rail, the leading panel of the host's cut-studio layout: the header opens
// the audio-sync dialog, the body carries the live capture and the eight-count "1" (compact when
// the body is narrow or short), and the clock closes it at the bottom.
KvoCard {
    id: rail
    objectName: "cutCaptureToolRail"
    // Extra left inset of a device with a screen cut-out; null on the host.
    property var iosLandscapeLeftSafeInset: null
    property string clockText: ""
    property bool captureActive: false
    // Milliseconds, or null.
    property var captureStart: null
    property bool captureEnabled: false
    property var captureActionCallback: null
    property var eightCountAnchors: []
    property bool eightCountEnabled: false
    property var markEightCountOneCallback: null
    property var undoEightCountOneCallback: null
    property var clearEightCountsCallback: null
    property int analyzerDelayMs: 0
    property var analyzerDelayChangedCallback: null

    readonly property bool english: KvoLocaleController.english
    readonly property real bodyLeft: KvoToolRailRules.bodyLeftMargin(iosLandscapeLeftSafeInset)
    readonly property bool compact: KvoToolRailRules.bodyCompact(body.width, body.height, iosLandscapeLeftSafeInset)
    readonly property string menuTooltip: KvoToolRailRules.audioSyncTooltip(analyzerDelayMs)
    property var _audioSyncDialog: null

    // Opens the audio-sync dialog on the rail's delay; every change goes to analyzerDelayChangedCallback.
    function _openAudioSync() {
        if (_audioSyncDialog)
            return _audioSyncDialog
        const dialog = audioSyncComponent.createObject(rail, {
            startValue: rail.analyzerDelayMs,
            changedCallback: function(value) {
                if (typeof rail.analyzerDelayChangedCallback === "function")
                    rail.analyzerDelayChangedCallback(value)
            }
        })
        _audioSyncDialog = dialog
        dialog.closed.connect(function() {
            // A rail that goes while the dialog is open takes the dialog with it.
            if (!rail)
                return
            rail._audioSyncDialog = null
            dialog.destroy()
        })
        dialog.open()
        return dialog
    }

    Component {
        id: audioSyncComponent
        AudioSyncDialog {}
    }

    BevelBar {
        id: header
        width: parent.width
        title: rail.english ? "Tools" : "Werkzeuge"
        leftPadding: KvoToolRailRules.headerLeadingInset(rail.iosLandscapeLeftSafeInset)
        HeaderIconButton {
            id: menuButton
            objectName: "cut-tools-menu"
            icon: "menu"
            active: rail.analyzerDelayMs > 0
            pressedCallback: function() { rail._openAudioSync() }
            ToolTip.visible: menuHover.hovered
            ToolTip.text: rail.menuTooltip
            ToolTip.delay: 500
            HoverHandler { id: menuHover }
        }
    }

    Item {
        id: body
        objectName: "cutToolRailBody"
        anchors.top: header.bottom
        anchors.bottom: clock.top
        width: parent.width

        Item {
            id: inner
            anchors.fill: parent
            anchors.leftMargin: rail.bodyLeft
            anchors.topMargin: 12
            anchors.rightMargin: 12
            anchors.bottomMargin: 12

            Loader {
                anchors.fill: parent
                sourceComponent: rail.compact ? compactBody : fullBody
            }
        }
    }

    Component {
        id: compactBody
        CompactCutAndEightControls {
            captureActive: rail.captureActive
            captureEnabled: rail.captureEnabled
            captureActionCallback: rail.captureActionCallback
            eightCountAnchors: rail.eightCountAnchors
            eightCountEnabled: rail.eightCountEnabled
            markEightCountOneCallback: rail.markEightCountOneCallback
        }
    }
    Component {
        id: fullBody
        Item {
            Item {
                id: captureSpace
                width: parent.width
                height: parent.height - 18 - eight.height
                CutCaptureSideControl {
                    width: parent.width
                    anchors.verticalCenter: parent.verticalCenter
                    captureActive: rail.captureActive
                    captureStart: rail.captureStart
                    captureEnabled: rail.captureEnabled
                    captureActionCallback: rail.captureActionCallback
                }
            }
            EightCountSideControl {
                id: eight
                anchors.bottom: parent.bottom
                width: parent.width
                height: implicitHeight
                eightCountAnchors: rail.eightCountAnchors
                markingEnabled: rail.eightCountEnabled
                markEightCountOneCallback: rail.markEightCountOneCallback
                undoEightCountOneCallback: rail.undoEightCountOneCallback
                clearEightCountsCallback: rail.clearEightCountsCallback
            }
        }
    }

    ClockCard {
        id: clock
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        clockText: rail.clockText
    }
}
