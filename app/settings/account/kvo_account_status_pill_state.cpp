/*
 * Keeps the account pill's snapshot current and derives the displayed values from it. The finished
 * QML setup, a service set after it, a change signal and a closed account page all lead to
 * _reload, which gives a coroutine a fresh number; its result is stored only while that number is
 * the newest. The getters compute from the stored snapshot at each call, so one signal covers
 * them. Disposing is final, as nothing sets m_mounted back to true.
 */
#include "kvo_account_status_pill_state.h"

#include "kvo_account_service.h"
#include "kvo_account_status_appearance.h"

#include <QCoreApplication>

KvoAccountStatusPillState::KvoAccountStatusPillState(QObject* parent) : QObject(parent) {
    // Once the program is ending the pill starts nothing more: its view goes down with the window,
    // and the account page that closes meanwhile must not start a reload that never ends.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, &KvoAccountStatusPillState::dispose);
    }
}

KvoAccountStatusPillState::~KvoAccountStatusPillState() {
    dispose();
}

void KvoAccountStatusPillState::dispose() {
    // A running reload stores nothing.
    m_mounted = false;
    ++m_reloadGeneration;
    disconnect(m_changesSubscription);
}

void KvoAccountStatusPillState::classBegin() {
    // The flag starts out true, so an object made in C++ loads as soon as it gets a service; QML
    // calls this first and thereby holds loading back until its bindings are set.
    m_complete = false;
}

void KvoAccountStatusPillState::componentComplete() {
    m_complete = true;
    start();
}

void KvoAccountStatusPillState::setService(KvoAccountService* service) {
    if (service == m_service) {
        return;
    }
    disconnect(m_changesSubscription);
    m_service = service;
    Q_EMIT serviceChanged();
    if (m_complete) {
        start();
    }
}

void KvoAccountStatusPillState::start() {
    // Dropped first, so that a repeated start leaves one connection and a change does not reload
    // twice.
    disconnect(m_changesSubscription);
    if (!m_service) {
        return;
    }
    // Queued, so the reload runs from the event loop and not inside the service's own emit.
    m_changesSubscription = connect(m_service.data(), &KvoAccountService::changes, this,
                                    &KvoAccountStatusPillState::_reload, Qt::QueuedConnection);
    _reload();
}

void KvoAccountStatusPillState::_reload() {
    if (!m_mounted || !m_service) {
        return;
    }
    // With reloads 1 and 2 running, a late answer to 1 finds the counter at 2 and is dropped.
    reloadTask(++m_reloadGeneration);
}

void KvoAccountStatusPillState::accountPageClosed() {
    _reload();
}

QCoro::Task<> KvoAccountStatusPillState::reloadTask(int generation) {
    QPointer<KvoAccountStatusPillState> self(this);
    QPointer<KvoAccountService> service = m_service;
    KvoAccountSnapshot snapshot;
    try {
        snapshot = co_await service->load();
    } catch (const std::exception& error) {
        snapshot = KvoAccountSnapshot::unavailable(QStringLiteral("Account-Status konnte nicht geladen werden: ") +
                                                   QString::fromUtf8(error.what()));
    } catch (...) {
        snapshot = KvoAccountSnapshot::unavailable(
            QStringLiteral("Account-Status konnte nicht geladen werden: unbekannter Fehler"));
    }
    // self comes first: the object may have died during the await, and the other two checks read
    // its members.
    if (!self || !m_mounted || generation != m_reloadGeneration) {
        co_return;
    }
    m_snapshot = std::move(snapshot);
    Q_EMIT snapshotChanged();
}

QString KvoAccountStatusPillState::label() const {
    return kvoAccountStatusAppearance(m_snapshot).label;
}

QString KvoAccountStatusPillState::compactLabel() const {
    return kvoAccountStatusAppearance(m_snapshot).compactLabel;
}

QString KvoAccountStatusPillState::tooltip() const {
    return kvoAccountStatusAppearance(m_snapshot).tooltip;
}

QString KvoAccountStatusPillState::icon() const {
    return kvoAccountStatusAppearance(m_snapshot).icon;
}

QString KvoAccountStatusPillState::color() const {
    return kvoAccountStatusAppearance(m_snapshot).color;
}

QString KvoAccountStatusPillState::action() const {
    return kvoAccountStatusAppearance(m_snapshot).action;
}

bool KvoAccountStatusPillState::collapsible() const {
    return kvoAccountPillCollapsible(m_snapshot);
}
