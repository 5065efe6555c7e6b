import QtQuick
import Korvanto

// The quick settings of the stage menu in one framed box: the two host switches (only with
// showHostSettings) and the three steppers, separated by thin dividers. The values live in the
// menu's state objects; `inputs` are the values the menu was built with.
Rectangle {
    id: box
    objectName: "competition-quick-settings"
    property bool showHostSettings: true
    property var inputs: ({})
    property KvoCompetitionSwitch startupState: null
    property KvoCompetitionSwitch volumeState: null
    property KvoCompetitionStepper fadeState: null
    property KvoCompetitionStepper percentState: null
    property KvoCompetitionStepper minutesState: null
    readonly property bool english: KvoLocaleController.english

    implicitHeight: rows.implicitHeight
    radius: 18
    color: Qt.rgba(1, 1, 1, 0.035)
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.09)
    clip: true

    component Divider: Rectangle {
        width: parent ? parent.width : 0
        height: 1
        color: Qt.rgba(1, 1, 1, 0.07)
    }

    Column {
        id: rows
        width: parent.width
        CompetitionMenuSwitch {
            objectName: "competition-menu-startup"
            visible: box.showHostSettings
            width: parent.width
            icon: "award"
            title: box.english ? "Brimlo on startup" : "Brimlo beim Start"
            subtitle: box.english ? "Open this view directly" : "Beim Öffnen direkt hier landen"
            valueState: box.startupState
        }
        Divider { visible: box.showHostSettings }
        CompetitionMenuSwitch {
            objectName: "competition-menu-volume"
            visible: box.showHostSettings
            width: parent.width
            icon: "volume"
            title: box.english ? "Volume 100%" : "Lautstärke 100%"
            subtitle: box.english ? "Maximize media volume automatically" : "Medienlautstärke automatisch maximieren"
            valueState: box.volumeState
        }
        Divider { visible: box.showHostSettings }
        CompetitionMenuStepper {
            objectName: "competition-menu-fade"
            width: parent.width
            icon: "volumeOff"
            title: box.english ? "Fade out" : "Ausblenden"
            subtitle: box.english ? "Fade duration for extra tracks" : "Dauer für Einspieler-Fade"
            unit: "s"
            input: box.inputs.fadeOutSeconds
            valueState: box.fadeState
        }
        Divider {}
        CompetitionMenuStepper {
            objectName: "competition-menu-played-percent"
            width: parent.width
            icon: "check"
            title: box.english ? "Played from" : "Gespielt ab"
            subtitle: box.english ? "Mark after this portion of the extra track" : "Markierung nach Anteil des Einspielers"
            unit: "%"
            input: box.inputs.playedThresholdPercent
            valueState: box.percentState
        }
        Divider {}
        CompetitionMenuStepper {
            objectName: "competition-menu-played-minutes"
            width: parent.width
            icon: "clock"
            title: box.english ? "Played marker" : "Markierung"
            subtitle: box.english ? "How long played extra tracks stay marked" : "Anzeigezeit für gespielte Einspieler"
            unit: "m"
            input: box.inputs.playedVisibleMinutes
            valueState: box.minutesState
        }
    }
}
