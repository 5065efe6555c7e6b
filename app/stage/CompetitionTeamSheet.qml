import QtQuick
import Korvanto

// The content of the stage's team sheet: the header "Teams" and the teams as large cards, a grid of
// up to three columns on a landscape screen and one column otherwise. A tap calls the choose
// callback with the team's id. Teams are maps with id and name.
Column {
    id: sheet
    objectName: "competition-team-sheet"
    property var teams: []
    property var currentId: null
    property bool landscape: false
    property var chooseCallback: null

    readonly property int count: (teams || []).length
    readonly property int columns: KvoCompetitionRules.teamSheetColumns(width, landscape)
    readonly property real gap: KvoCompetitionRules.teamSheetGap(landscape)
    readonly property real cardWidth: KvoCompetitionRules.teamCardWidth(width, columns, gap)

    spacing: 14

    CompetitionSheetHeader {
        width: parent.width
        text: "Teams"
    }
    Text {
        objectName: "competition-team-sheet-empty"
        visible: sheet.count === 0
        width: parent.width
        text: KvoLocaleController.english ? "No teams loaded." : "Keine Teams geladen."
        font.family: KvoTheme.fontFamily
        font.pixelSize: 16
        color: KvoTheme.grey
    }
    Flow {
        objectName: "competition-team-sheet-cards"
        visible: sheet.count > 0
        width: parent.width
        spacing: sheet.gap
        Repeater {
            model: sheet.teams || []
            delegate: CompetitionTeamCard {
                required property var modelData
                required property int index
                objectName: "competition-team-card-" + modelData.id
                width: sheet.cardWidth
                height: implicitHeight
                team: modelData
                selected: sheet.currentId !== null && sheet.currentId !== undefined && modelData.id === sheet.currentId
                alternate: index % 2 === 1
                grid: sheet.landscape
                tapCallback: function() {
                    if (typeof sheet.chooseCallback === "function")
                        sheet.chooseCallback(modelData.id)
                }
            }
        }
    }
}
