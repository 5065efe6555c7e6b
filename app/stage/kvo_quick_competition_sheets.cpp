/*
 * Asks the stage's two questions through QML dialogs. Each call creates a state object as a child
 * of this one, hands it to the dialog layer with the name of its view, and returns a task that
 * yields the state's outcome.
 */
#include "kvo_quick_competition_sheets.h"

#include "kvo_competition_exit_dialog_state.h"
#include "kvo_competition_team_sheet_state.h"
#include "l10n/kvo_locale_controller.h"
#include "store/kvo_dialog_outcome.h"
#include "store/kvo_dialog_view.h"

QCoro::Task<std::optional<QString>> KvoQuickCompetitionSheets::chooseTeam(QList<KvoTeam> teams,
                                                                          std::optional<QString> currentId) {
    auto* state = new KvoCompetitionTeamSheetState(teams, std::move(currentId), this);
    return kvoAskDialogView(m_layer, QStringLiteral("CompetitionTeamSheetDialog.qml"), state,
                            state->outcome());
}

QCoro::Task<std::optional<bool>> KvoQuickCompetitionSheets::confirmExit(bool mainPlaying) {
    // The texts are fixed when the question is asked, from the language and mainPlaying at that
    // moment.
    auto* state = new KvoCompetitionExitDialogState(
        kvoCompetitionExitTexts(mainPlaying, KvoLocaleController::instance().isEnglish()), this);
    return kvoAskDialogView(m_layer, QStringLiteral("CompetitionExitDialog.qml"), state, state->outcome());
}
