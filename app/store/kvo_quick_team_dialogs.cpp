/*
 * Answers each dialog request by creating a state object as a child of this one, showing it
 * through a QML view on the dialog layer and returning a task that completes with the state's
 * outcome. All requests except editTeam() leave showing, waiting and cleaning up to
 * kvoAskDialogView(). editTeam() does these steps itself, because it has to fetch a follow-up
 * action from the state between the answer and the closing. The layer and the preview engine are
 * read when a dialog is requested, so they have to be set before that.
 */
#include "kvo_quick_team_dialogs.h"

#include "audio/engine/kvo_audio_engine.h"
#include "control_center/kvo_team_import_preview_dialog_state.h"
#include "control_center/kvo_team_send_dialog_state.h"
#include "cut_studio/kvo_cut_delete_dialog_state.h"
#include "kvo_dialog_outcome.h"
#include "kvo_dialog_view.h"
#include "kvo_team_dialog_states.h"
#include "main/kvo_keyboard_shortcuts.h"
#include "remote/kvo_server_scanner_page_state.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTimer>

namespace {

void closeDialog(QPointer<QQuickItem> view, QPointer<QObject> state) {
    kvoCloseDialogView(std::move(view), std::move(state));
}

} // namespace

KvoQuickTeamDialogs::KvoQuickTeamDialogs(KvoClock& clock, KvoFilePicker* picker, QObject* parent)
    : QObject(parent), m_clock(clock), m_picker(picker) {}

KvoQuickTeamDialogs::~KvoQuickTeamDialogs() = default;

void KvoQuickTeamDialogs::setPreviewEngine(KvoAudioEngine* engine) {
    m_previewEngine = engine;
}

QQuickItem* KvoQuickTeamDialogs::showView(const QString& qmlFile, QObject* state) {
    return kvoShowDialogView(m_layer, qmlFile, state);
}

// Not a coroutine: the state is created at once, and the task of kvoAskDialogView() is passed on
// to the caller.
QCoro::Task<std::optional<KvoTeamCreateResult>> KvoQuickTeamDialogs::createTeam(qsizetype teamCount) {
    auto* state = new KvoTeamCreateDialogState(m_clock, m_picker, this);
    state->setTeamCount(teamCount);
    return kvoAskDialogView(m_layer, QStringLiteral("KvoTeamCreateDialog.qml"), state, state->outcome());
}

QCoro::Task<std::optional<KvoTeamEditResult>> KvoQuickTeamDialogs::editTeam(KvoTeamEditRequest request) {
    auto* state = new KvoTeamEditDialogState(m_clock, m_picker, std::move(request), this);
    // Taken before the view is shown, so the wait below does not have to reach through the state,
    // which may be gone by then.
    const auto outcome = state->outcome();
    QPointer<QQuickItem> view = showView(QStringLiteral("TeamCategoryDialog.qml"), state);
    // Without a view nobody could ever answer, so the state is deleted here and the edit ends as
    // dismissed instead of waiting forever.
    if (!view) {
        delete state;
        co_return std::nullopt;
    }
    // The state can be destroyed during the wait; the guard then reads null, and no season action
    // is taken from it.
    QPointer<KvoTeamEditDialogState> guard(state);
    auto waiting = kvoWaitFor(outcome);
    std::optional<KvoTeamEditResult> result = co_await waiting;
    // This has to come before closeDialog(), which ends the state that holds the action.
    std::function<void()> seasonAction = guard ? guard->takeSeasonAction() : std::function<void()>{};
    closeDialog(view, guard.data());
    if (seasonAction) {
        // The season dialog opens once this one has gone.
        QTimer::singleShot(0, QCoreApplication::instance(), seasonAction);
    }
    co_return result;
}

QCoro::Task<std::optional<bool>> KvoQuickTeamDialogs::confirmDelete(KvoTeam team) {
    auto* state = new KvoTeamDeleteDialogState(team.name(), this);
    return askYesNo(QStringLiteral("TeamDeleteConfirmDialog.qml"), state, state->outcome());
}

QCoro::Task<std::optional<bool>> KvoQuickTeamDialogs::confirmImport(KvoTeamImportPreview preview) {
    auto* state = new KvoTeamImportPreviewDialogState(std::move(preview), this);
    return askYesNo(QStringLiteral("TeamImportPreviewDialog.qml"), state, state->outcome());
}

QCoro::Task<> KvoQuickTeamDialogs::showSendTeams(KvoTeamSendDialogModel model,
                                                 std::function<void()> copyAddress) {
    auto* state = new KvoTeamSendDialogState(std::move(model), std::move(copyAddress), this);
    QCoro::Task<std::optional<bool>> showing =
        kvoAskDialogView(m_layer, QStringLiteral("TeamSendDialog.qml"), state, state->outcome());
    // The answer is dropped: callers only learn that the dialog has ended, not how.
    co_await showing;
}

QCoro::Task<std::optional<QString>> KvoQuickTeamDialogs::scanTeamSender() {
    auto* state = new KvoServerScannerPageState(kvoReceiveTeamsScannerTexts(), {}, this);
    return kvoAskDialogView(m_layer, QStringLiteral("RemoteServerScannerPage.qml"), state, state->outcome());
}

QCoro::Task<std::optional<bool>>
KvoQuickTeamDialogs::askYesNo(QString qmlFile, QObject* state,
                              std::shared_ptr<KvoDialogOutcome<bool>> outcome) {
    return kvoAskDialogView(m_layer, std::move(qmlFile), state, std::move(outcome));
}

QCoro::Task<std::optional<KvoCadenzoPickerResult>>
KvoQuickTeamDialogs::pickCadenzoTrack(QList<KvoCadenzoTrackEntry> entries) {
    KvoPreviewPlayerFactory players;
    // Without an engine the factory stays empty. With one, the factory may be called long after
    // this point, so it checks the guard each time and gives no player once the engine is gone.
    if (KvoAudioEngine* engine = m_previewEngine) {
        QPointer<KvoAudioEngine> guard(engine);
        players = [guard]() -> std::unique_ptr<KvoPreviewPlayer> {
            return guard ? std::make_unique<KvoEnginePreviewPlayer>(*guard) : nullptr;
        };
    }
    auto* state = new KvoCadenzoPickerDialogState(std::move(entries), players, this);
    return kvoAskDialogView(m_layer, QStringLiteral("CadenzoPickerDialog.qml"), state, state->outcome());
}

QCoro::Task<std::optional<bool>> KvoQuickTeamDialogs::confirmCutDelete() {
    auto* state = new KvoCutDeleteDialogState(this);
    return askYesNo(QStringLiteral("CutDeleteConfirmDialog.qml"), state, state->outcome());
}
