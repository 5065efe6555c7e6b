#pragma once

#include "kvo_account_records.h"

#include "util/kvo_clock.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class KvoAccountRunningLoad;
class KvoBackendClient;
class KvoHttpClient;
class KvoPreferences;
class KvoUrlOpener;
struct KvoAccountConfig;

// Why a sign-in the backend took is no success: the account has no profile, and an account without
// a profile counts as signed out.
inline const QString kvoAccountNoProfileText =
    QStringLiteral("Anmeldung nicht möglich: Zu diesem Account gibt es kein Profil.");

// The account service the application was started with: the account's state as a snapshot and
// its actions. The root view listens for password recovery requests and consumes them when it
// opens the account page in recovery mode.
//
// Actions fail with KvoAccountAuthError, KvoAccountQueryError or KvoAccountStateError
// (kvo_account_errors.h).
class KvoAccountService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application's start")
    Q_PROPERTY(bool available READ isAvailable CONSTANT)
    Q_PROPERTY(QString errorText READ errorText CONSTANT)

public:
    using QObject::QObject;
    ~KvoAccountService() override = default;

    virtual bool isAvailable() const = 0;
    // Why the service is unavailable; empty for a working one.
    virtual QString errorText() const { return {}; }
    // A password-recovery sign-in is waiting to be handled.
    virtual bool hasPendingPasswordRecovery() const = 0;
    // True once after a recovery sign-in, clearing the pending flag; false otherwise.
    virtual bool consumePasswordRecoveryRequest() = 0;

    // The account's current state. Callers for the same user while a read runs share that read;
    // a failed read is the offline snapshot, never an error.
    virtual QCoro::Task<KvoAccountSnapshot> load() = 0;
    virtual QCoro::Task<> signOut() = 0;
    // A password sign-in. It succeeds only when the account then reads as signed in: one without a
    // profile fails with KvoAccountAuthError(kvoAccountNoProfileText) and keeps no session.
    virtual QCoro::Task<KvoAccountActionResult> signIn(QString email, QString password) = 0;
    virtual QCoro::Task<KvoAccountActionResult> signInWithGoogle() = 0;
    virtual QCoro::Task<KvoAccountActionResult> signInWithApple() = 0;
    virtual QCoro::Task<KvoAccountActionResult> linkGoogleIdentity() = 0;
    virtual QCoro::Task<KvoAccountActionResult> linkAppleIdentity() = 0;
    virtual QCoro::Task<KvoAccountActionResult> requestPasswordReset(QString email) = 0;
    virtual QCoro::Task<KvoAccountActionResult> updatePassword(QString password) = 0;
    virtual QCoro::Task<KvoAccountActionResult> createClubWorkspace(QString name) = 0;
    virtual QCoro::Task<KvoAccountActionResult> addClubMember(QString email, QString role,
                                                              QString workspaceId) = 0;

    // A link the program was given (started with or handed over): the browser's return to the
    // account. The service handles it later on the event loop; it never fails.
    virtual void receiveLink(const QString& link) { Q_UNUSED(link); }

Q_SIGNALS:
    // One per password-recovery sign-in, emitted after the pending flag is set.
    void passwordRecoveryRequests();
    // The account may have changed (sign-in, sign-out, refreshed session, recovery, an action).
    void changes();
};

// The service installed when the backend cannot be started: no sign-in, never a recovery request.
// Its actions throw a KvoAccountStateError with its text when they are called; its sign-out does
// nothing.
class KvoUnavailableAccountService final : public KvoAccountService {
    Q_OBJECT
public:
    explicit KvoUnavailableAccountService(QString errorText, QObject* parent = nullptr)
        : KvoAccountService(parent), m_errorText(std::move(errorText)) {}

    bool isAvailable() const override { return false; }
    QString errorText() const override { return m_errorText; }
    bool hasPendingPasswordRecovery() const override { return false; }
    bool consumePasswordRecoveryRequest() override { return false; }

    QCoro::Task<KvoAccountSnapshot> load() override;
    QCoro::Task<> signOut() override;
    QCoro::Task<KvoAccountActionResult> signIn(QString email, QString password) override;
    QCoro::Task<KvoAccountActionResult> signInWithGoogle() override;
    QCoro::Task<KvoAccountActionResult> signInWithApple() override;
    QCoro::Task<KvoAccountActionResult> linkGoogleIdentity() override;
    QCoro::Task<KvoAccountActionResult> linkAppleIdentity() override;
    QCoro::Task<KvoAccountActionResult> requestPasswordReset(QString email) override;
    QCoro::Task<KvoAccountActionResult> updatePassword(QString password) override;
    QCoro::Task<KvoAccountActionResult> createClubWorkspace(QString name) override;
    QCoro::Task<KvoAccountActionResult> addClubMember(QString email, QString role,
                                                      QString workspaceId) override;

private:
    [[noreturn]] void refuse() const;

    QString m_errorText;
};

// The service on the hosted backend's client, which it owns.
class KvoSupabaseAccountService final : public KvoAccountService {
    Q_OBJECT
public:
    // Callers for the same user share a read of the account while it is younger than this: they
    // come for the same change (the pills, the page and an action's own load hear of it at once).
    // An older read may hang on an answer that stalled; a later caller reads anew instead of
    // waiting for it, and the new read is the one shared from then on.
    static constexpr int loadShareMs = 2000;

    // Starts the client (its timer; a refresh that is due runs afterwards). The clock measures how
    // long a read has run.
    KvoSupabaseAccountService(std::unique_ptr<KvoBackendClient> client, KvoClock& clock,
                              QObject* parent = nullptr);
    ~KvoSupabaseAccountService() override;

    KvoBackendClient& client() { return *m_client; }

    bool isAvailable() const override { return true; }
    bool hasPendingPasswordRecovery() const override { return m_passwordRecoveryPending; }
    bool consumePasswordRecoveryRequest() override;

    QCoro::Task<KvoAccountSnapshot> load() override;
    QCoro::Task<> signOut() override;
    QCoro::Task<KvoAccountActionResult> signIn(QString email, QString password) override;
    QCoro::Task<KvoAccountActionResult> signInWithGoogle() override;
    QCoro::Task<KvoAccountActionResult> signInWithApple() override;
    QCoro::Task<KvoAccountActionResult> linkGoogleIdentity() override;
    QCoro::Task<KvoAccountActionResult> linkAppleIdentity() override;
    QCoro::Task<KvoAccountActionResult> requestPasswordReset(QString email) override;
    QCoro::Task<KvoAccountActionResult> updatePassword(QString password) override;
    QCoro::Task<KvoAccountActionResult> createClubWorkspace(QString name) override;
    QCoro::Task<KvoAccountActionResult> addClubMember(QString email, QString role,
                                                      QString workspaceId) override;
    void receiveLink(const QString& link) override;

private:
    void onAuthEvent(int event);
    void notifyChanged();
    QCoro::Task<> runLoad(std::shared_ptr<KvoAccountRunningLoad> running);
    QCoro::Task<KvoAccountSnapshot> loadAccountSnapshot();
    QCoro::Task<QHash<QString, QList<KvoWorkspaceMember>>> loadClubMembers();
    QCoro::Task<> handleLink(QString link);

    std::unique_ptr<KvoBackendClient> m_client;
    KvoClock& m_clock;
    bool m_passwordRecoveryPending = false;
    std::shared_ptr<KvoAccountRunningLoad> m_runningLoad;
    std::optional<QString> m_runningLoadUserId;
};

// The service on the backend that the configuration names, with the session stored in the
// preferences; nothing goes over the network here (a due refresh runs afterwards). Throws
// std::runtime_error with a German reason when the configuration names no usable backend.
std::unique_ptr<KvoAccountService> kvoCreateAccountService(const KvoAccountConfig& config,
                                                           KvoPreferences& preferences, KvoHttpClient& http,
                                                           KvoClock& clock, KvoUrlOpener& opener);

// The program's account backend start: the service on the backend that the preferences name,
// else the build's configuration. Only local work, so a slow or absent network never holds up the
// program's start; a due refresh or a start-up link's sign-in runs afterwards.
QCoro::Task<std::unique_ptr<KvoAccountService>> kvoStartAccountBackend(KvoPreferences& preferences,
                                                                       KvoHttpClient& http, KvoClock& clock,
                                                                       KvoUrlOpener& opener);

// Starts the hosted backend's client and returns the working service; may throw.
using KvoAccountBackendStart = std::function<QCoro::Task<std::unique_ptr<KvoAccountService>>()>;

// Starts the account service; never fails. The backend gets at most 5 s; when there is none, it
// fails, throws or takes longer, the result is the unavailable service whose error text is
// "Account-Dienst konnte nicht initialisiert werden: " and the error. A backend that finishes
// after the time-out is dropped.
QCoro::Task<std::unique_ptr<KvoAccountService>>
initializeKvoAccountService(KvoClock& clock, KvoAccountBackendStart start = {});

inline constexpr int kvoAccountServiceStartTimeoutMs = 5000;
