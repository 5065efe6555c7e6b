import QtQuick
import Korvanto

// The team quick select alone (centred) with fewer than two programs; else a row 92 high with the
// team and the program quick selects side by side, equal widths, gap 10.
Item {
    id: row
    property var team: null
    property var mainPrograms: []
    property var openTeamsCallback: null
    property var selectProgramCallback: null
    property bool landscape: false

    readonly property bool showsPrograms: (mainPrograms || []).length >= 2
    readonly property real cardWidth: showsPrograms ? (width - 10) / 2 : Math.min(width, 520)

    implicitWidth: 520
    implicitHeight: Math.max(teamSelect.implicitHeight, showsPrograms ? programSelect.implicitHeight : 0)

    CompetitionTeamQuickSelect {
        id: teamSelect
        x: row.showsPrograms ? 0 : (row.width - width) / 2
        width: row.cardWidth
        height: row.height
        team: row.team
        maxLines: row.landscape ? 2 : 1
        tapCallback: row.openTeamsCallback
    }
    CompetitionProgramQuickSelect {
        id: programSelect
        visible: row.showsPrograms
        x: row.cardWidth + 10
        width: row.cardWidth
        height: row.height
        programs: row.showsPrograms ? row.mainPrograms : []
        activeProgramId: row.team ? row.team.activeProgramId : null
        selectedCallback: row.selectProgramCallback
    }
}
