import QtQuick
import Korvanto

// The host page's body and overlays over a page state the tool has seeded.
KvoBackdrop {
    id: root
    property KorvantoDesktopPageState pageState: null
    // The quick guide on this step above everything; -1: no guide.
    property int guideStep: -1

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
}
