import QtQuick
import Korvanto

// The control center: "Kontrollzentrum" with its close button, the tab selector and the selected
// tab, on an opaque card sized by the window. It shows one model (the host's or the remote's).
Item {
    id: sheet
    objectName: "controlCenterSheet"
    // The control center model (KvoControlCenter, or the remote's object of the same shape).
    property var model: null
    property KvoAccountService accountService: null
    property var openAccountCallback: null
    property real windowWidth: 1280
    property real windowHeight: 720
    readonly property bool english: KvoLocaleController.english
    readonly property bool compact: windowWidth < 650
    readonly property size sheetSize: KvoControlCenterRules.sheetSize(windowWidth, windowHeight)
    implicitWidth: sheetSize.width
    implicitHeight: sheetSize.height

    KvoCard {
        anchors.fill: parent
        // Sized by the dialog, not by its content.
        implicitWidth: 0
        implicitHeight: 0
        opaque: true
        BevelBar {
            id: bar
            width: parent.width
            title: sheet.english ? "Control center" : "Kontrollzentrum"
            compact: sheet.compact
            HeaderIconButton {
                objectName: "control-center-close"
                icon: "close"
                pressedCallback: function() { sheet.model.close() }
            }
        }
        ControlCenterTabSelector {
            id: selector
            x: 14
            y: bar.height + 12
            width: parent.width - 28
            compact: sheet.compact
            selectedIndex: sheet.model ? sheet.model.selectedTab : 0
            selectedCallback: function(index) { sheet.model.selectedTab = index }
        }
        Loader {
            objectName: "control-center-tab-body"
            x: 14
            y: selector.y + selector.height + 12
            width: parent.width - 28
            height: parent.height - y - 14
            sourceComponent: sheet.model && sheet.model.selectedTab === 1 ? settingsTab : coachesTab
        }
    }
    Component {
        id: coachesTab
        ControlCenterCoachesTab { model: sheet.model }
    }
    Component {
        id: settingsTab
        ControlCenterSettingsTab {
            model: sheet.model
            accountService: sheet.accountService
            // The account page opens in place of the sheet, which closes first.
            openAccountCallback: typeof sheet.openAccountCallback === "function" ? function(closedCallback) {
                sheet.model.close()
                sheet.openAccountCallback(closedCallback)
            } : null
        }
    }
}
