import QtQuick
import Korvanto

// The host page's body and overlays over a page state the tool has seeded.
KvoBackdrop {
    id: root
    property KorvantoDesktopPageState pageState: null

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
}
