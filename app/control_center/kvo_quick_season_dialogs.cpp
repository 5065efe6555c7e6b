/*
 * Opens each season dialog as a QML view on the page's dialog layer and hands its outcome back as
 * a coroutine result. Every method first builds a state object with this object as parent and the
 * current language, then passes it with a QML file name to kvoAskDialogView. The season change and
 * the history return that task as it is, while the restore and delete questions await it and
 * reduce the optional answer to a plain bool.
 */
#include "kvo_quick_season_dialogs.h"

#include "kvo_season_dialog_states.h"
#include "l10n/kvo_locale_controller.h"
#include "store/kvo_dialog_view.h"

namespace {

bool seasonDialogsEnglish() {
    return KvoLocaleController::instance().isEnglish();
}

} // namespace

QCoro::Task<std::optional<KvoSeasonChangeResult>>
KvoQuickSeasonDialogs::confirmNewSeason(KvoTeam team, QString initialArchiveLabel,
                                        QString initialNewSeasonLabel) {
    // The language is read once, here, and handed to the state as a value, so the state gets the
    // language that was set when the dialog was asked for.
    auto* state =
        new KvoSeasonArchiveConfirmDialogState(team.name(), std::move(initialArchiveLabel),
                                               std::move(initialNewSeasonLabel), seasonDialogsEnglish(), this);
    return kvoAskDialogView(m_layer, QStringLiteral("SeasonArchiveConfirmDialog.qml"), state,
                            state->outcome());
}

QCoro::Task<std::optional<KvoSeasonArchive>>
KvoQuickSeasonDialogs::showHistory(KvoTeam team, QList<KvoSeasonArchive> entries,
                                   KvoSeasonArchiveDelete deleteArchive) {
    auto* state = new KvoSeasonHistoryDialogState(team.name(), std::move(entries), std::move(deleteArchive),
                                                  seasonDialogsEnglish(), this);
    return kvoAskDialogView(m_layer, QStringLiteral("SeasonHistoryDialog.qml"), state, state->outcome());
}

QCoro::Task<bool> KvoQuickSeasonDialogs::confirmRestore(KvoSeasonArchive archive) {
    auto* state = KvoSeasonQuestionDialogState::restoreQuestion(archive, seasonDialogsEnglish(), this);
    QCoro::Task<std::optional<bool>> asking =
        kvoAskDialogView(m_layer, QStringLiteral("SeasonQuestionDialog.qml"), state, state->outcome());
    const std::optional<bool> answer = co_await asking;
    // An empty optional never equals true, so a dialog that ends without an answer counts as "no",
    // just like an explicit false.
    co_return answer == true;
}

QCoro::Task<bool> KvoQuickSeasonDialogs::confirmDelete(KvoSeasonArchive archive, QObject*) {
    // Dialogs stack on the one layer: the question opens above the history it was asked from.
    auto* state = KvoSeasonQuestionDialogState::deleteQuestion(archive, seasonDialogsEnglish(), this);
    QCoro::Task<std::optional<bool>> asking =
        kvoAskDialogView(m_layer, QStringLiteral("SeasonQuestionDialog.qml"), state, state->outcome());
    const std::optional<bool> answer = co_await asking;
    co_return answer == true;
}
