/*
 * Puts the remote page's questions on the dialog layer and returns the answers as coroutine
 * results. Each question makes a fresh state object as a child of this one and hands it, with its
 * outcome, to kvoAskDialogView. The standalone questions also convert between team types and the
 * plain lists a view takes.
 */
#include "kvo_quick_remote_command_dialogs.h"

#include "cut_studio/kvo_cut_delete_dialog_state.h"
#include "kvo_remote_confirm_dialog_state.h"
#include "kvo_remote_power_dialog_state.h"
#include "kvo_standalone_teams_dialog_state.h"
#include "store/kvo_dialog_view.h"

KvoQuickRemoteCommandDialogs::KvoQuickRemoteCommandDialogs(QObject* parent) : QObject(parent) {}

void KvoQuickRemoteCommandDialogs::showRemoteNotice(const QString& text) {
    qInfo("Korvanto: %s", qPrintable(text));
    Q_EMIT noticeShown(text);
}

// Not a coroutine itself: the state is made during the call and the view's task is passed on. No
// value means no answer was given, which stays distinct from false.
QCoro::Task<std::optional<bool>> KvoQuickRemoteCommandDialogs::confirmRemoteCutDelete() {
    auto* state = new KvoCutDeleteDialogState(QStringLiteral("Dieser Cut wird auf dem Host entfernt."), this);
    return kvoAskDialogView(m_layer, QStringLiteral("CutDeleteConfirmDialog.qml"), state, state->outcome());
}

QCoro::Task<std::optional<QString>> KvoQuickRemoteCommandDialogs::chooseRemotePowerAction() {
    auto* state = new KvoRemotePowerDialogState(this);
    return kvoAskDialogView(m_layer, QStringLiteral("RemotePowerDialog.qml"), state, state->outcome());
}

// The arguments are taken by value so that they live in the coroutine through its wait.
QCoro::Task<std::optional<QSet<QString>>>
KvoQuickRemoteCommandDialogs::askStandaloneTeams(KvoTeamList teams, QSet<QString> preselection, QString hostName) {
    auto* state = new KvoStandaloneTeamsDialogState(this);
    QVariantList rows;
    for (const KvoTeam& team : std::as_const(teams)) {
        rows.append(QVariantMap{{QStringLiteral("id"), team.id()},
                                {QStringLiteral("name"), team.name()},
                                {QStringLiteral("category"), team.category()}});
    }
    state->setTeams(rows);
    QStringList initial = preselection.values();
    // A set has no fixed order; sorted, the same preselection gives the view the same list.
    initial.sort();
    state->setInitialSelection(initial);
    state->setHostName(hostName);
    QCoro::Task<std::optional<QStringList>> asking =
        kvoAskDialogView(m_layer, QStringLiteral("RemoteStandaloneTeamsPopup.qml"), state, state->outcome());
    const std::optional<QStringList> chosen = co_await std::move(asking);
    // A dismissed dialog gives no value, while an answer with nothing chosen gives an empty set.
    if (!chosen) {
        co_return std::nullopt;
    }
    co_return QSet<QString>(chosen->cbegin(), chosen->cend());
}

QCoro::Task<bool> KvoQuickRemoteCommandDialogs::askStandaloneUpload(QString title, QString text) {
    auto* state = new KvoRemoteConfirmDialogState(std::move(title), std::move(text), QStringLiteral("Server behalten"),
                                                  QStringLiteral("Auf Server übertragen"), this);
    QCoro::Task<std::optional<bool>> asking =
        kvoAskDialogView(m_layer, QStringLiteral("RemoteConfirmDialog.qml"), state, state->outcome());
    const std::optional<bool> answer = co_await std::move(asking);
    // A dialog that ends without an answer counts as false.
    co_return answer.value_or(false);
}

QCoro::Task<> KvoQuickRemoteCommandDialogs::untilNoDialogShows() {
    return kvoUntilNoDialogShows(m_layer);
}
