/*
 * Decides which page the root view shows and when the password-recovery route opens over it.
 * Attaching starts two independent paths: a deferred read of the stored mode, and a delayed
 * recovery check on one reusable single-shot timer. The check re-arms itself until the mode is
 * loaded and the navigator is ready, and only then consumes the request from the account service.
 * Callbacks test the attached flag before they change the state, so detaching ends both paths.
 */
#include "kvo_app_state.h"

#include "settings/account/kvo_account_service.h"
#include "store/kvo_preferences.h"
#include "util/kvo_clock.h"

#include <QTimer>

KvoAppState::KvoAppState(KvoPreferences& preferences, KvoAccountService& accountService, KvoClock& clock,
                         QObject* parent)
    : QObject(parent), m_preferences(preferences), m_accountService(&accountService), m_clock(clock) {}

// Detaching hands a remaining timer to this object as its child, so the QObject destructor deletes
// it even if no event loop runs any more.
KvoAppState::~KvoAppState() {
    detach();
}

// Starts no recovery check itself: a check waiting for the navigator polls this flag and sees the
// change on its next round.
void KvoAppState::setNavigatorReady(bool ready) {
    if (ready == m_navigatorReady) {
        return;
    }
    m_navigatorReady = ready;
    Q_EMIT navigatorReadyChanged();
}

bool KvoAppState::recoveryCheckPending() const {
    return m_recoveryTimer && m_recoveryTimer->isActive();
}

void KvoAppState::attach() {
    if (m_attached) {
        return;
    }
    m_attached = true;
    // Marks this attachment. After attach, detach and attach within one turn, the first callback
    // holds 1 while the member is 2, so it does nothing and the mode is read once.
    const quint64 generation = ++m_attachGeneration;
    if (m_accountService) {
        m_recoverySubscription =
            connect(m_accountService.data(), &KvoAccountService::passwordRecoveryRequests, this,
                    &KvoAppState::_schedulePasswordRecovery);
    }
    // A request made before the subscription existed sends no signal here, so one check is
    // scheduled in any case.
    _schedulePasswordRecovery();
    // Reading the mode is not awaited: the loading page shows until it is done.
    QTimer::singleShot(0, this, [this, generation]() {
        if (m_attached && generation == m_attachGeneration) {
            _loadMode();
        }
    });
}

void KvoAppState::detach() {
    m_attached = false;
    if (m_recoveryTimer) {
        // The view may go while the timer is emitting. Owned by this state meanwhile: when the
        // view goes after the event loop has ended (the program quits), no later turn deletes it.
        m_recoveryTimer->stop();
        // Releasing leaves the member null, so a later attach creates and connects a fresh timer
        // instead of reusing one that is about to be deleted.
        KvoTimer* const timer = m_recoveryTimer.release();
        timer->setParent(this);
        timer->deleteLater();
    }
    // Without this, attaching again would add a second connection and each request would be
    // handled twice.
    disconnect(m_recoverySubscription);
}

void KvoAppState::_loadMode() {
    const std::optional<KvoAppMode> stored =
        kvoAppModeFromStorage(m_preferences.getString(QString::fromLatin1(modePreferenceKey)));
    if (!m_attached) {
        return;
    }
    m_mode = stored;
    // Set even when nothing valid was stored: "loaded" with an empty mode means that no role is
    // chosen, which differs from not having read it yet. It is set before the signal because both
    // properties notify through modeChanged.
    m_modeLoaded = true;
    Q_EMIT modeChanged();
    if (m_accountService && m_accountService->hasPendingPasswordRecovery()) {
        _schedulePasswordRecovery();
    }
}

// Text that is not exactly a storage value is ignored, and the preference stays untouched.
void KvoAppState::selectMode(const QString& mode, bool remember) {
    if (const auto parsed = kvoAppModeFromStorage(mode)) {
        _selectMode(*parsed, remember);
    }
}

void KvoAppState::_selectMode(KvoAppMode mode, bool remember) {
    const QString key = QString::fromLatin1(modePreferenceKey);
    if (remember) {
        m_preferences.setString(key, kvoAppModeStorageValue(mode));
    } else {
        m_preferences.remove(key);
    }
    // The preference is already written here, so a choice made while detached is still stored;
    // just the mode in memory and its signal are held back.
    if (!m_attached) {
        return;
    }
    m_mode = mode;
    Q_EMIT modeChanged();
}

void KvoAppState::forgetMode() {
    _forgetMode();
}

void KvoAppState::_forgetMode() {
    m_preferences.remove(QString::fromLatin1(modePreferenceKey));
}

void KvoAppState::recoveryRouteClosed() {
    if (!m_recoveryRouteOpen) {
        return;
    }
    m_recoveryRouteOpen = false;
    Q_EMIT recoveryRouteOpenChanged();
}

// Restarting the timer merges close requests into one check: calls at 0 ms and 200 ms lead to a
// single check at 550 ms.
void KvoAppState::_schedulePasswordRecovery() {
    if (m_recoveryTimer) {
        m_recoveryTimer->stop();
    } else {
        m_recoveryTimer = m_clock.createTimer();
        m_recoveryTimer->setSingleShot(true);
        connect(m_recoveryTimer.get(), &KvoTimer::timeout, this, &KvoAppState::_openPasswordRecovery);
    }
    m_recoveryTimer->start(recoveryCheckDelayMs);
}

void KvoAppState::_openPasswordRecovery() {
    if (!m_attached || m_recoveryRouteOpen) {
        return;
    }
    if (!m_modeLoaded) {
        // Checked again every 350 ms until the mode is loaded.
        _schedulePasswordRecovery();
        return;
    }
    if (!m_navigatorReady) {
        _schedulePasswordRecovery();
        return;
    }
    // Consuming comes after the readiness checks, since a request taken earlier would be lost if
    // the route could not open yet.
    if (!m_accountService || !m_accountService->consumePasswordRecoveryRequest()) {
        return;
    }
    // The flag is set before the signals, so a handler that reaches this method again stops at the
    // first check and opens no second route.
    m_recoveryRouteOpen = true;
    Q_EMIT recoveryRouteOpenChanged();
    Q_EMIT passwordRecoveryRouteRequested();
}
