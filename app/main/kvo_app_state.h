#pragma once

#include "kvo_app_mode.h"
#include "settings/account/kvo_account_service.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class KvoClock;
class KvoPreferences;
class KvoTimer;

// The state of the root view: the app mode read from the preferences, the switch between the role
// selection and the two pages, and the route that opens the account page in password-recovery
// mode. The view attaches when it is shown and detaches when it goes; a result that arrives after
// that changes nothing.
class KvoAppState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application's start")
    // "player", "remote", or "" while no role is chosen.
    Q_PROPERTY(QString mode READ modeText NOTIFY modeChanged)
    Q_PROPERTY(bool modeLoaded READ modeLoaded NOTIFY modeChanged)
    Q_PROPERTY(bool recoveryRouteOpen READ recoveryRouteOpen NOTIFY recoveryRouteOpenChanged)
    // Set by the view once its page stack exists (the recovery route is pushed onto it).
    Q_PROPERTY(bool navigatorReady READ navigatorReady WRITE setNavigatorReady NOTIFY navigatorReadyChanged)
    Q_PROPERTY(KvoAccountService* accountService READ accountService CONSTANT)

public:
    static constexpr const char* modePreferenceKey = "kvo_app_mode";
    static constexpr int recoveryCheckDelayMs = 350;

    // The store, the service and the clock must outlive this state.
    KvoAppState(KvoPreferences& preferences, KvoAccountService& accountService, KvoClock& clock,
                QObject* parent = nullptr);
    ~KvoAppState() override;

    std::optional<KvoAppMode> mode() const { return m_mode; }
    QString modeText() const { return m_mode ? kvoAppModeStorageValue(*m_mode) : QString(); }
    bool modeLoaded() const { return m_modeLoaded; }
    bool recoveryRouteOpen() const { return m_recoveryRouteOpen; }
    bool navigatorReady() const { return m_navigatorReady; }
    void setNavigatorReady(bool ready);
    KvoAccountService* accountService() const { return m_accountService; }
    bool attached() const { return m_attached; }
    bool recoveryCheckPending() const;

    // The view is on screen: listen for recovery requests, check once, and read the stored mode
    // on the next turn of the event loop.
    Q_INVOKABLE void attach();
    // The view is gone: the timer and the subscription end; pending work changes nothing.
    Q_INVOKABLE void detach();

    // remember: store the mode's text under kvo_app_mode; otherwise remove the key. Then the mode
    // switches at once while the view is on screen.
    Q_INVOKABLE void selectMode(const QString& mode, bool remember);
    void _selectMode(KvoAppMode mode, bool remember);
    // Removes kvo_app_mode and nothing else: the page on screen stays.
    Q_INVOKABLE void forgetMode();
    void _forgetMode();
    // The account page opened in recovery mode was closed.
    Q_INVOKABLE void recoveryRouteClosed();

    void _loadMode();
    void _schedulePasswordRecovery();
    void _openPasswordRecovery();

Q_SIGNALS:
    void modeChanged();
    void recoveryRouteOpenChanged();
    void navigatorReadyChanged();
    // Show the account page with passwordRecovery true above the home page.
    void passwordRecoveryRouteRequested();

private:
    KvoPreferences& m_preferences;
    QPointer<KvoAccountService> m_accountService;
    KvoClock& m_clock;
    std::unique_ptr<KvoTimer> m_recoveryTimer;
    QMetaObject::Connection m_recoverySubscription;
    std::optional<KvoAppMode> m_mode;
    bool m_modeLoaded = false;
    bool m_recoveryRouteOpen = false;
    bool m_navigatorReady = false;
    bool m_attached = false;
    quint64 m_attachGeneration = 0;
};
