import QtQuick
import Korvanto

// The card the cuts panel shows while the team has no cut: "Kein Cut angelegt" from 0:00 with no
// end, without locate or delete; while something plays it is dimmed and offers pause.
CutContainerCard {
    objectName: "cuts-placeholder"
    property bool busy: false
    title: KvoCutsPanelRules.placeholderTitle(KvoLocaleController.english)
    startText: "0:00"
    endText: "--:--"
    dimmed: busy
    pauseEnabled: busy
    locateMode: false
    deleteEnabled: false
}
