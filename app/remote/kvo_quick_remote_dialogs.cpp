// The remote page's dialogs as QML views on its one dialog layer.
#include "kvo_quick_remote_dialogs.h"

#include "cut_studio/kvo_cut_delete_dialog_state.h"
#include "kvo_remote_confirm_dialog_state.h"
#include "kvo_remote_control_center_dialog_state.h"
#include "kvo_remote_name_dialog_state.h"
#include "kvo_remote_power_dialog_state.h"
#include "kvo_server_scanner_page_state.h"
#include "kvo_server_selection_page_state.h"
#include "kvo_standalone_teams_dialog_state.h"
#include "store/kvo_dialog_view.h"

#include <stdexcept>

KvoQuickRemoteDialogs::KvoQuickRemoteDialogs(QObject* parent) : QObject(parent) {}

// ---- Name, server switch and address page ----

QCoro::Task<std::optional<QString>> KvoQuickRemoteDialogs::askRemoteName() {
    auto* state = new KvoRemoteNameDialogState(this);
    return kvoAskDialogView(m_layer, QStringLiteral("KvoRemoteNameDialog.qml"), state, state->outcome());
}

QCoro::Task<std::optional<KvoRemoteServerConnection>>
KvoQuickRemoteDialogs::showServerSelection(KvoServerSelectionPageState* page) {
    page->setParent(this);
    return kvoAskDialogView(m_layer, QStringLiteral("KvoServerSelectionPage.qml"), page, page->outcome());
}

QCoro::Task<std::optional<QString>> KvoQuickRemoteDialogs::scanServerAddress() {
    auto* state = new KvoServerScannerPageState(kvoRemoteConnectScannerTexts(), m_cameras, this);
    return kvoAskDialogView(m_layer, QStringLiteral("RemoteServerScannerPage.qml"), state, state->outcome());
}

// ---- Commands: notices, cut delete, power ----

void KvoQuickRemoteDialogs::showRemoteNotice(const QString& text) {
    qInfo("Korvanto: %s", qPrintable(text));
    Q_EMIT noticeShown(text);
}

QCoro::Task<std::optional<bool>> KvoQuickRemoteDialogs::confirmRemoteCutDelete() {
    auto* state = new KvoCutDeleteDialogState(QStringLiteral("Dieser Cut wird auf dem Host entfernt."), this);
    return kvoAskDialogView(m_layer, QStringLiteral("CutDeleteConfirmDialog.qml"), state, state->outcome());
}

QCoro::Task<std::optional<QString>> KvoQuickRemoteDialogs::chooseRemotePowerAction() {
    auto* state = new KvoRemotePowerDialogState(this);
    return kvoAskDialogView(m_layer, QStringLiteral("RemotePowerDialog.qml"), state, state->outcome());
}

// ---- Standalone copy ----

QCoro::Task<std::optional<QSet<QString>>>
KvoQuickRemoteDialogs::askStandaloneTeams(KvoTeamList teams, QSet<QString> preselection, QString hostName) {
    auto* state = new KvoStandaloneTeamsDialogState(this);
    QVariantList rows;
    for (const KvoTeam& team : std::as_const(teams)) {
        rows.append(QVariantMap{{QStringLiteral("id"), team.id()},
                                {QStringLiteral("name"), team.name()},
                                {QStringLiteral("category"), team.category()}});
    }
    state->setTeams(rows);
    QStringList initial = preselection.values();
    initial.sort();
    state->setInitialSelection(initial);
    state->setHostName(hostName);
    QCoro::Task<std::optional<QStringList>> asking =
        kvoAskDialogView(m_layer, QStringLiteral("RemoteStandaloneTeamsPopup.qml"), state, state->outcome());
    const std::optional<QStringList> chosen = co_await std::move(asking);
    if (!chosen) {
        co_return std::nullopt;
    }
    co_return QSet<QString>(chosen->cbegin(), chosen->cend());
}

QCoro::Task<bool> KvoQuickRemoteDialogs::askStandaloneUpload(QString title, QString text) {
    auto* state = new KvoRemoteConfirmDialogState(std::move(title), std::move(text), QStringLiteral("Server behalten"),
                                                  QStringLiteral("Auf Server übertragen"), this);
    QCoro::Task<std::optional<bool>> asking =
        kvoAskDialogView(m_layer, QStringLiteral("RemoteConfirmDialog.qml"), state, state->outcome());
    const std::optional<bool> answer = co_await std::move(asking);
    co_return answer.value_or(false);
}

QCoro::Task<> KvoQuickRemoteDialogs::untilNoDialogShows() {
    return kvoUntilNoDialogShows(m_layer);
}

// ---- Control center ----

QCoro::Task<> KvoQuickRemoteDialogs::showControlCenter(KvoControlCenter* sheet) {
    auto* state = new KvoRemoteControlCenterDialogState(sheet, m_account, this);
    const std::shared_ptr<KvoDialogOutcome<bool>> outcome = state->outcome();
    QPointer<QQuickItem> view =
        kvoShowDialogView(m_layer, QStringLiteral("RemoteControlCenterDialog.qml"), state);
    if (!view) {
        delete state;
        throw std::runtime_error("Kontrollzentrum konnte nicht angezeigt werden");
    }
    QPointer<QObject> guard(state);
    auto waiting = kvoWaitFor(outcome);
    co_await waiting;
    kvoCloseDialogView(view, guard);
}
