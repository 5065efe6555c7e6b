import QtQuick
import Korvanto

// The stage menu "Bearbeiten" / "Edit": the cards Teams, Kurzanleitung and Hauptansicht and the
// quick settings. Built once from the stage view's values of its opening and not fed again; its
// switches and steppers keep their own values (in the state objects below, which outlive a change
// between the landscape and the one-column layout) and report each change through the callbacks.
// Every card closes the sheet first and then runs its callback. The sheet deletes itself when it
// closes.
CompetitionSheetOverlay {
    id: sheet
    objectName: "competition-menu-sheet"

    property bool startupBrimlo: false
    property bool forceMaxVolume: false
    property int fadeOutSeconds: 3
    property int playedThresholdPercent: 50
    property int playedVisibleMinutes: 20
    property bool showHostSettings: true
    property var openTeamsCallback: null
    property var openGuideCallback: null
    property var startupBrimloChangedCallback: null
    property var forceMaxVolumeChangedCallback: null
    property var fadeOutSecondsChangedCallback: null
    property var playedThresholdPercentChangedCallback: null
    property var playedVisibleMinutesChangedCallback: null
    property var exitCallback: null
    // Called once when the sheet has closed, however it closed.
    property var closedCallback: null

    readonly property var menuLayout: KvoCompetitionRules.menuLayout(width, height)
    readonly property bool compact: menuLayout.compact
    readonly property bool english: KvoLocaleController.english
    readonly property bool showsQuickSettings: showHostSettings || fadeOutSeconds > 0
    readonly property var inputs: ({ fadeOutSeconds: sheet.fadeOutSeconds,
                                     playedThresholdPercent: sheet.playedThresholdPercent,
                                     playedVisibleMinutes: sheet.playedVisibleMinutes })
    property bool closed: false

    heightFactor: menuLayout.heightFactor
    dismissCallback: function() { sheet.close() }

    function close() {
        if (sheet.closed)
            return
        sheet.closed = true
        sheet.visible = false
        if (typeof sheet.closedCallback === "function")
            sheet.closedCallback()
        sheet.destroy()
    }
    function closeThen(callback) {
        sheet.close()
        if (typeof callback === "function")
            callback()
    }

    KvoCompetitionSwitch {
        id: startupValue
        input: sheet.startupBrimlo
        changedCallback: sheet.startupBrimloChangedCallback
    }
    KvoCompetitionSwitch {
        id: volumeValue
        input: sheet.forceMaxVolume
        changedCallback: sheet.forceMaxVolumeChangedCallback
    }
    KvoCompetitionStepper {
        id: fadeValue
        min: 1; max: 10; step: 1
        input: sheet.fadeOutSeconds
        changedCallback: sheet.fadeOutSecondsChangedCallback
    }
    KvoCompetitionStepper {
        id: percentValue
        min: 5; max: 50; step: 5
        input: sheet.playedThresholdPercent
        changedCallback: sheet.playedThresholdPercentChangedCallback
    }
    KvoCompetitionStepper {
        id: minutesValue
        min: 1; max: 20; step: 1
        input: sheet.playedVisibleMinutes
        changedCallback: sheet.playedVisibleMinutesChangedCallback
    }

    component Settings: CompetitionQuickSettings {
        visible: sheet.showsQuickSettings
        showHostSettings: sheet.showHostSettings
        inputs: sheet.inputs
        startupState: startupValue
        volumeState: volumeValue
        fadeState: fadeValue
        percentState: percentValue
        minutesState: minutesValue
    }
    component TeamsCard: CompetitionMenuCard {
        objectName: "competition-menu-teams"
        icon: "group"
        title: "Teams"
        subtitle: sheet.english ? "Switch teams and prepare playback" : "Team wechseln und bereit machen"
        tapCallback: function() { sheet.closeThen(sheet.openTeamsCallback) }
    }
    component GuideCard: CompetitionMenuCard {
        objectName: "competition-menu-guide"
        icon: "help"
        title: sheet.english ? "Quick guide" : "Kurzanleitung"
        subtitle: sheet.english ? "Try Brimlo briefly" : "Brimlo kurz ausprobieren"
        tapCallback: function() { sheet.closeThen(sheet.openGuideCallback) }
    }
    component ExitCard: CompetitionMenuCard {
        objectName: "competition-menu-exit"
        icon: "exitView"
        title: sheet.english ? "Main view" : "Hauptansicht"
        subtitle: sheet.english ? "Open regular controls" : "Normale Steuerung öffnen"
        tapCallback: function() { sheet.closeThen(sheet.exitCallback) }
    }

    Loader {
        objectName: "competition-menu-layout"
        width: sheet.contentWidth
        sourceComponent: sheet.compact ? compactMenu : columnMenu
    }

    Component {
        id: compactMenu
        Column {
            width: sheet.contentWidth
            spacing: 10
            CompetitionSheetHeader {
                width: parent.width
                compact: true
                text: sheet.english ? "Edit" : "Bearbeiten"
            }
            Item {
                id: compactRow
                width: parent.width
                height: Math.max(cards.implicitHeight, settings.implicitHeight)
                readonly property real cardsWidth: (width - 10) / 3
                Column {
                    id: cards
                    width: compactRow.cardsWidth
                    spacing: 8
                    TeamsCard { width: parent.width; compact: true }
                    GuideCard { width: parent.width; compact: true }
                    ExitCard { width: parent.width; compact: true }
                }
                Settings {
                    id: settings
                    x: compactRow.cardsWidth + 10
                    width: compactRow.width - x
                    height: implicitHeight
                }
            }
        }
    }
    Component {
        id: columnMenu
        Column {
            width: sheet.contentWidth
            spacing: 10
            CompetitionSheetHeader {
                width: parent.width
                text: sheet.english ? "Edit" : "Bearbeiten"
                bottomPadding: 4 // 14 with the column's spacing
            }
            TeamsCard { width: parent.width; primary: true }
            Settings { width: parent.width; height: implicitHeight }
            GuideCard { width: parent.width }
            ExitCard { width: parent.width }
        }
    }
}
