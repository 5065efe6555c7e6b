import QtQuick
import Korvanto

// The stage's team sheet on the dialog layer: a tap on a card closes it with that team's id, any
// other close (Escape, a tap outside) with nothing.
CompetitionSheetOverlay {
    id: dialog
    objectName: "competition-team-sheet-dialog"
    property KvoCompetitionTeamSheetState dialogState: null
    dismissCallback: function() { if (dialog.dialogState) dialog.dialogState.dismiss() }

    CompetitionTeamSheet {
        width: dialog.contentWidth
        teams: dialog.dialogState ? dialog.dialogState.teams : []
        currentId: dialog.dialogState ? dialog.dialogState.currentId : null
        landscape: dialog.landscape
        chooseCallback: function(teamId) { if (dialog.dialogState) dialog.dialogState.choose(teamId) }
    }
}
