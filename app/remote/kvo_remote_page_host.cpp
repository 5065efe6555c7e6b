/*
 * Builds the remote page's state as soon as the component is complete and the services are set,
 * whichever comes last, and takes it down with the page. Dialog layer, account and covered flag go
 * straight into the dialogs member, so they can arrive before or after that. The services keep a
 * guarded pointer to the state, through which the program's end reaches the page's leave().
 */
#include "kvo_remote_page_host.h"

KvoRemotePageServices::KvoRemotePageServices(KvoClock& clock, KvoPreferences& preferences,
                                             KvoHttpClient& http, QObject* parent)
    : QObject(parent), m_clock(clock), m_preferences(preferences), m_http(http) {}

namespace {

QCoro::Task<> noRemotePageToLeave() {
    co_return;
}

} // namespace

QCoro::Task<> KvoRemotePageServices::leave() {
    return m_pageState ? m_pageState->leave() : noRemotePageToLeave();
}

KvoRemotePageHost::KvoRemotePageHost(QObject* parent) : QObject(parent) {}

KvoRemotePageHost::~KvoRemotePageHost() {
    // The state holds pointers into m_dialogs and m_stageSheets, so it ends here, while both still
    // exist.
    if (m_state) {
        m_state->dispose();
        m_state.reset();
    }
}

void KvoRemotePageHost::setServices(KvoRemotePageServices* services) {
    if (m_services == services) {
        return;
    }
    m_services = services;
    Q_EMIT servicesChanged();
    // Before completion the pointer is just stored and componentComplete() builds from it. Once a
    // state exists, createState() returns early, so other services set later do not reach it.
    if (m_complete) {
        createState();
    }
}

void KvoRemotePageHost::setDialogLayer(QQuickItem* layer) {
    if (m_dialogs.dialogLayer() == layer) {
        return;
    }
    m_dialogs.setDialogLayer(layer);
    m_stageSheets.setDialogLayer(layer);
    Q_EMIT dialogLayerChanged();
}

void KvoRemotePageHost::setAccountService(KvoAccountService* service) {
    if (m_account.service == service) {
        return;
    }
    m_account.service = service;
    m_dialogs.setAccount(m_account);
    Q_EMIT accountChanged();
}

void KvoRemotePageHost::setOpenAccountCallback(const QJSValue& callback) {
    m_account.openAccountCallback = callback;
    m_dialogs.setAccount(m_account);
    Q_EMIT accountChanged();
}

void KvoRemotePageHost::setPageCovered(bool covered) {
    if (m_dialogs.pageCovered() == covered) {
        return;
    }
    m_dialogs.setPageCovered(covered);
    Q_EMIT pageCoveredChanged();
}

void KvoRemotePageHost::componentComplete() {
    m_complete = true;
    createState();
}

void KvoRemotePageHost::createState() {
    if (m_state || !m_services) {
        return;
    }
    m_dialogs.setClock(m_services->clock());
    KvoRemotePageDeps deps{m_services->clock(), m_services->http(), m_services->preferences(), m_dialogs};
    deps.serverSelection.views = &m_dialogs;
    deps.standaloneDialogs = &m_dialogs;
    deps.stageSheets = &m_stageSheets;
    deps.selectMode = [this](const QString& mode, bool remember) {
        Q_EMIT selectModeRequested(mode, remember);
    };
    m_state = std::make_unique<KvoRemotePageState>(std::move(deps));
    m_state->setCommandDialogs(&m_dialogs);
    m_state->setControlCenterView(&m_dialogs);
    // Registered and announced before attach(), which may start the reconnect at once.
    m_services->setPageState(m_state.get());
    Q_EMIT pageStateChanged();
    m_state->attach();
}
