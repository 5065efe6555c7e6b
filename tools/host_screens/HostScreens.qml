import QtQuick
import Korvanto

// The host page's body and overlays over a page state the tool has seeded.
KvoBackdrop {
    id: root
    property KorvantoDesktopPageState pageState: null
    // The quick guide on this step above everything; -1: no guide.
    property int guideStep: -1
    // The Pellar section of the control center alone over the page; "teams" opens its checklist.
    property string pellarShot: ""
    // The page's dialogs show on this item, as on the page.
    readonly property bool kvoDialogLayer: true

    KvoHostScreenModel {
        id: screenModel
        pageState: root.pageState
    }
    KvoHostScreen {
        anchors.fill: parent
        model: screenModel
    }
    KvoHostOverlays {
        anchors.fill: parent
        model: screenModel
    }
    Loader {
        anchors.fill: parent
        active: root.guideStep >= 0
        sourceComponent: BrimloGuidePage {
            Component.onCompleted: {
                if (root.guideStep > 0) {
                    guide.chooseTeam("Storm")
                    guide.advanceTo(root.guideStep)
                }
            }
        }
    }

    // The Pellar section, as the control center's settings tab shows it.
    Loader {
        id: pellarLoader
        active: root.pellarShot.length > 0
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 860)
        sourceComponent: Rectangle {
            readonly property KvoControlCenter center: root.pageState ? root.pageState.controlCenter : null
            height: editor.height + 32
            radius: 16
            color: "#10131C"
            PellarPeerEditor {
                id: editor
                x: 16
                y: 16
                width: parent.width - 32
                peerAddress: center ? center.pellarPeerAddress : ""
                status: center ? center.pellarStatus : ""
                lastSyncAt: center ? center.pellarLastSyncAt : null
                teams: center ? center.teams : []
                selectedTeamIds: center ? center.pellarSelectedTeamIds : []
                peerCount: center ? center.pellarPeerCount : 0
                autoConnectCount: center ? center.pellarAutoConnectCount : 0
                pendingDecisionCount: center ? center.pellarPendingCount : 0
                Component.onCompleted: if (root.pellarShot === "teams") Qt.callLater(editor.selectTeams)
            }
        }
    }
}
