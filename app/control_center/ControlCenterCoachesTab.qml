import QtQuick
import QtQuick.Controls.Basic
import Korvanto

// The "Coaches" tab: "Teams bearbeiten" with "Neues Team", the team-package buttons, the selection
// bar in selection mode and one card per team. Compact below 430 high. German in both languages.
Item {
    id: tab
    objectName: "controlCenterCoachesTab"
    // The control center model (KvoControlCenter, or the remote's object of the same shape).
    property var model: null
    readonly property bool compact: KvoControlCenterRules.coachesCompact(height)
    readonly property var teams: model ? model.teams : []
    readonly property bool hasTeams: model ? model.packageButtonsEnabled : false

    Column {
        id: top
        width: parent.width
        spacing: 10
        Item {
            width: parent.width
            height: 40
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Teams bearbeiten"
                color: KvoTheme.textOnSurface
                font.family: KvoTheme.fontFamily
                font.pixelSize: tab.compact ? 16 : 18
                font.weight: Font.Black
            }
            HeaderPrimaryButton {
                objectName: "control-center-new-team"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                label: "Neues Team"
                pressedCallback: function() { tab.model.onCreateTeam() }
            }
        }
        Loader {
            width: parent.width
            sourceComponent: tab.compact ? compactPackages : packagesSection
        }
        Rectangle {
            objectName: "control-center-selection-bar"
            visible: tab.model !== null && tab.model.selectionMode
            width: parent.width
            height: visible ? 46 : 0
            radius: 10
            color: Qt.rgba(0.18, 0.75, 0.42, 0.08)
            border.color: Qt.rgba(0.18, 0.75, 0.42, 0.35)
            Text {
                objectName: "control-center-selection-text"
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: tab.model ? tab.model.selectionBarText : ""
                color: KvoTheme.textOnSurface
                font.family: KvoTheme.fontFamily
                font.pixelSize: 13
                font.bold: true
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                KvoButton {
                    objectName: "control-center-toggle-all"
                    height: 34
                    tonal: true
                    label: tab.model ? tab.model.toggleAllLabel : ""
                    callback: function() { tab.model._toggleAllTeams() }
                }
                KvoButton {
                    objectName: "control-center-export-selection"
                    height: 34
                    icon: "upload"
                    label: "Export"
                    enabled: tab.model !== null && tab.model.selectionActionsEnabled
                    callback: function() { tab.model.onExportTeams(tab.model.selectedTeamIds) }
                }
                KvoButton {
                    objectName: "control-center-send-selection"
                    height: 34
                    icon: "share"
                    label: "Senden"
                    enabled: tab.model !== null && tab.model.selectionActionsEnabled
                    callback: function() { tab.model.onSendTeams(tab.model.selectedTeamIds) }
                }
            }
        }
    }

    ListView {
        id: list
        objectName: "control-center-team-list"
        y: top.height + 10
        width: parent.width
        height: parent.height - y
        clip: true
        spacing: 8
        model: tab.teams
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        delegate: ControlCenterTeamCard {
            required property var modelData
            width: list.width
            team: modelData
            model: tab.model
            selectionMode: tab.model ? tab.model.selectionMode : false
            selected: tab.model ? tab.model.selectedTeamIds.indexOf(modelData.id) >= 0 : false
        }
        Text {
            objectName: "control-center-no-teams"
            visible: tab.teams.length === 0
            anchors.centerIn: parent
            text: "Keine Teams geladen."
            color: KvoTheme.grey
            font.family: KvoTheme.fontFamily
            font.pixelSize: 14
        }
    }

    // The package buttons: "Alle exportieren", the selection icon, "Importieren", "Alte Daten" and
    // "An Gerät senden", in one row that scrolls sideways.
    Component {
        id: packageButtons
        Flickable {
            id: flick
            height: 52
            contentWidth: buttonsRow.width
            contentHeight: height
            clip: true
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.horizontal: ScrollBar { policy: flick.contentWidth > flick.width ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }
            Row {
                id: buttonsRow
                spacing: 8
                KvoButton {
                    objectName: "control-center-export-all"
                    height: 40
                    tonal: true
                    icon: "upload"
                    label: tab.compact ? "Alle" : "Alle exportieren"
                    enabled: tab.hasTeams
                    callback: function() { tab.model.onExportAllTeams() }
                }
                HeaderIconButton {
                    objectName: "control-center-selection-toggle"
                    readonly property string tooltip: tab.model && tab.model.selectionMode ? "Auswahl beenden" : "Teams auswählen"
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "check"
                    active: tab.model !== null && tab.model.selectionMode
                    enabled: tab.hasTeams
                    pressedCallback: tab.hasTeams ? function() { tab.model._toggleSelectionMode() } : null
                }
                KvoButton {
                    objectName: "control-center-import"
                    height: 40
                    tonal: true
                    icon: "unarchive"
                    label: tab.compact ? "Import" : "Importieren"
                    callback: function() { tab.model.onImportTeams() }
                }
                KvoButton {
                    objectName: "control-center-legacy"
                    height: 40
                    tonal: true
                    icon: "folder"
                    label: tab.compact ? "Alt" : "Alte Daten"
                    callback: function() { tab.model.onImportLegacyFolder() }
                }
                KvoButton {
                    objectName: "control-center-send-all"
                    height: 40
                    tonal: true
                    icon: "share"
                    label: tab.compact ? "Senden" : "An Gerät senden"
                    enabled: tab.hasTeams
                    callback: function() {
                        const ids = []
                        for (let i = 0; i < tab.teams.length; ++i)
                            ids.push(tab.teams[i].id)
                        tab.model.onSendTeams(ids)
                    }
                }
            }
        }
    }
    Component {
        id: packagesSection
        ControlCenterSection {
            icon: "archive"
            title: "Team-Pakete"
            subtitle: "Teams, Cuts und Musik sichern oder einlesen"
            Loader { width: parent.width; sourceComponent: packageButtons }
        }
    }
    Component {
        id: compactPackages
        Rectangle {
            implicitHeight: 60
            radius: 10
            color: KvoTheme.faintFill
            border.color: KvoTheme.faintBorder
            Row {
                id: compactLabel
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                KvoIcon { width: 18; height: 18; name: "archive"; color: KvoTheme.blue }
                Text {
                    text: "Team-Pakete"
                    color: KvoTheme.textOnSurface
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 13
                    font.bold: true
                }
            }
            Loader {
                x: compactLabel.x + compactLabel.width + 10
                width: parent.width - x - 6
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: packageButtons
            }
        }
    }
}
