import QtQuick
import QtQuick.Controls.Basic
import Korvanto

// One team of the Coaches tab: name over club and category, and its controls (selection box,
// category pill, export, season archive, "Neue Saison", "Bearbeiten", delete) beside the text from
// 560 wide, else under it. Highlighted while selected.
Rectangle {
    id: card
    property var team: null
    property bool selectionMode: false
    property bool selected: false
    // The control center model (KvoControlCenter, or the remote's object of the same shape).
    property var model: null
    readonly property bool wide: KvoControlCenterRules.teamCardControlsBeside(width)
    objectName: "control-center-team-" + (team ? team.id : "none")
    implicitHeight: wide ? Math.max(texts.implicitHeight, controls.implicitHeight) + 24
                         : texts.implicitHeight + 10 + controls.implicitHeight + 24
    radius: 12
    color: selected ? Qt.rgba(0.18, 0.75, 0.42, 0.10) : Qt.rgba(1, 1, 1, 0.035)
    border.color: selected ? KvoTheme.green : KvoTheme.faintBorder

    Column {
        id: texts
        x: 12
        y: card.wide ? (card.height - implicitHeight) / 2 : 12
        width: card.wide ? card.width - 24 - controls.width - 12 : card.width - 24
        spacing: 3
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: card.team ? card.team.name : ""
            elide: Text.ElideRight
            maximumLineCount: 1
            color: KvoTheme.textOnSurface
            font.family: KvoTheme.fontFamily
            font.pixelSize: 15
            font.bold: true
        }
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: card.team ? card.team.subtitle : ""
            elide: Text.ElideRight
            color: KvoTheme.grey
            font.family: KvoTheme.fontFamily
            font.pixelSize: 12
        }
    }
    Flow {
        id: controls
        x: card.wide ? card.width - 12 - width : 12
        y: card.wide ? (card.height - height) / 2 : texts.y + texts.height + 10
        width: card.wide ? Math.min(naturalWidth + 1, card.width * 0.7) : card.width - 24
        // The controls side by side.
        readonly property real naturalWidth: {
            let total = 0
            let count = 0
            for (let i = 0; i < children.length; ++i) {
                if (children[i].visible) {
                    total += children[i].width
                    count += 1
                }
            }
            return total + Math.max(0, count - 1) * spacing
        }
        spacing: 6
        CheckBox {
            id: selectBox
            objectName: "team-select-" + (card.team ? card.team.id : "")
            visible: card.selectionMode
            height: 34
            checked: card.selected
            onToggled: card.model._toggleTeamSelection(card.team.id, checkState === Qt.Checked)
            indicator: Rectangle {
                x: selectBox.leftPadding
                y: (selectBox.height - height) / 2
                width: 22
                height: 22
                radius: 6
                color: selectBox.checked ? KvoTheme.green : Qt.rgba(1, 1, 1, 0.06)
                border.color: selectBox.checked ? KvoTheme.brightGreen : Qt.rgba(1, 1, 1, 0.30)
                KvoIcon {
                    visible: selectBox.checked
                    anchors.centerIn: parent
                    width: 16
                    height: 16
                    name: "check"
                    color: "#06140C"
                }
            }
        }
        CategoryPill {
            category: card.team ? card.team.category : ""
        }
        HeaderIconButton {
            objectName: "team-export-" + (card.team ? card.team.id : "")
            readonly property string tooltip: "Dieses Team exportieren"
            icon: "upload"
            pressedCallback: function() { card.model.onExportTeam(card.team.id) }
        }
        HeaderIconButton {
            objectName: "team-archive-" + (card.team ? card.team.id : "")
            readonly property string tooltip: KvoControlCenterRules.seasonArchiveTooltip(card.team ? card.team.archiveCount : 0)
            icon: "archive"
            pressedCallback: function() { card.model.onShowSeasonHistory(card.team.id) }
        }
        KvoButton {
            objectName: "team-new-season-" + (card.team ? card.team.id : "")
            height: 34
            tonal: true
            label: "Neue Saison"
            callback: function() { card.model.onStartNewSeason(card.team.id) }
        }
        KvoButton {
            objectName: "team-edit-" + (card.team ? card.team.id : "")
            height: 34
            tonal: true
            label: "Bearbeiten"
            callback: function() { card.model.onEditTeam(card.team.id) }
        }
        HeaderIconButton {
            objectName: "team-delete-" + (card.team ? card.team.id : "")
            icon: "delete"
            pressedCallback: function() { card.model.onDeleteTeam(card.team.id) }
        }
    }
}
