#include "kvo_quick_competition_sheets.h"

#include "kvo_competition_team_sheet_state.h"
#include "store/kvo_dialog_outcome.h"
#include "store/kvo_dialog_view.h"

QCoro::Task<std::optional<QString>> KvoQuickCompetitionSheets::chooseTeam(QList<KvoTeam> teams,
                                                                          std::optional<QString> currentId) {
    auto* state = new KvoCompetitionTeamSheetState(teams, std::move(currentId), this);
    const auto outcome = state->outcome();
    QPointer<QQuickItem> view =
        kvoShowDialogView(m_layer, QStringLiteral("CompetitionTeamSheetDialog.qml"), state);
    if (!view) {
        delete state;
        co_return std::nullopt;
    }
    QPointer<QObject> guard(state);
    auto waiting = kvoWaitFor(outcome);
    std::optional<QString> chosen = co_await waiting;
    // `this` may be gone here (the page went while the sheet was open): only the guards are used.
    kvoCloseDialogView(view, guard);
    co_return chosen;
}
