#pragma once

#include "kvo_backend_session.h"

#include "util/kvo_http_client.h"
#include "util/kvo_json.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

class KvoClock;
class KvoPreferences;
class KvoTimer;
class KvoUrlOpener;

// What happened to the backend session.
enum class KvoAuthEvent {
    initialSession,
    signedIn,
    signedOut,
    tokenRefreshed,
    userUpdated,
    passwordRecovery
};

inline constexpr const char* kvoAccountSessionKey = "kvo_account_session";
inline constexpr const char* kvoAccountPkceFlowKey = "kvo_account_pkce_flow";
// Where the browser returns after a provider sign-in, an identity link or a reset mail's link.
inline constexpr const char* kvoAccountCallbackAddress = "korvanto://login-callback/";

using KvoQueryItems = QList<QPair<QString, QString>>;

// A query text whose keys and values are percent-encoded except for the unreserved characters
// (a blank is %20).
QByteArray kvoAccountQueryText(const KvoQueryItems& items);
// Whether a link is the account's callback address (any query).
bool kvoIsAccountCallbackLink(const QUrl& link);

// The client of the hosted account backend: its authentication API (sign-in with password or
// through the browser with a proof key, refresh, sign-out, reset mail, password, identity links)
// and its data API (reads and procedures).
//
// The session and a browser flow waiting for its callback are kept only in the preferences (under
// kvo_account_session and kvo_account_pkce_flow); nothing of them is logged or put in an error
// text. A session with less than a minute left is refreshed before a call that needs it and on a
// 10 s timer, one refresh at a time for all callers (the backend rotates the refresh token, and a
// used one signs the session out); the new session is stored before it is used. A refused refresh
// signs out, a failed one keeps the session.
class KvoBackendClient : public QObject {
    Q_OBJECT
public:
    static constexpr int connectTimeoutMs = 5000;
    static constexpr int responseTimeoutMs = 10000;
    // The whole answer of a call, body included.
    static constexpr int totalTimeoutMs = connectTimeoutMs + responseTimeoutMs;
    static constexpr int refreshTickMs = 10000;
    static constexpr double refreshMarginSeconds = 60.0;

    // Reads the stored session; nothing goes over the network here. base is the backend's address
    // without a trailing slash.
    KvoBackendClient(QUrl base, QString apiKey, KvoPreferences& preferences, KvoHttpClient& http,
                     KvoClock& clock, KvoUrlOpener& opener, QObject* parent = nullptr);
    ~KvoBackendClient() override;

    // Starts the refresh timer; the first authentication event and a refresh that is due follow
    // from the event loop.
    void start();

    bool hasSession() const { return m_session.has_value(); }
    // The signed-in user as the last token answer gave it.
    std::optional<KvoJson> currentUser() const;
    std::optional<QString> currentUserId() const;

    QCoro::Task<> signInWithPassword(QString email, QString password);
    // Removes the local session, then tells the backend; its 401 and 404 are no failure.
    QCoro::Task<> signOut();
    // Starts a browser sign-in; false when the browser did not open.
    bool signInWithProvider(const QString& provider, const QString& scopes);
    // Starts linking another identity to the signed-in user in the browser; false when the
    // browser did not open.
    QCoro::Task<bool> linkIdentity(QString provider, QString scopes);
    QCoro::Task<> resetPasswordForEmail(QString email);
    QCoro::Task<> updatePassword(QString password);
    // The rows of a table or view (GET rest/v1/<relation>?query); always a JSON array.
    QCoro::Task<KvoJson> select(QString relation, KvoQueryItems query);
    // Calls a remote procedure with named parameters; its answer (null when it has none).
    QCoro::Task<KvoJson> rpc(QString name, KvoJson parameters);
    // A link given to the program: the callback completes the waiting browser flow. Other links are
    // not the account's and are ignored.
    QCoro::Task<> handleLink(QString link);
    // Refreshes the session now, or joins the refresh that runs.
    QCoro::Task<> refreshSession();

Q_SIGNALS:
    void authEvent(KvoAuthEvent event);
    // A refresh has ended (for callers that joined it).
    void refreshSettled();

private:
    QUrl endpoint(const QString& path, const KvoQueryItems& query) const;
    QCoro::Task<KvoHttpResponse> call(QByteArray method, QString path, KvoQueryItems query,
                                      std::optional<KvoJson> body, QString bearer);
    QCoro::Task<QString> freshAccessToken();
    QCoro::Task<> runRefresh();
    QCoro::Task<> refreshInBackground();
    void onTick();
    bool needsRefresh() const;
    KvoBackendSession sessionFromAnswer(const KvoHttpResponse& response) const;
    void installSession(KvoBackendSession session);
    void clearSession();
    void storeFlow(const KvoPkceFlow& flow);
    std::optional<KvoPkceFlow> storedFlow() const;
    void dropFlow(const QString& verifier);
    KvoQueryItems browserFlowQuery(const QString& provider, const QString& scopes,
                                   const QString& challenge) const;

    const QUrl m_base;
    const QString m_apiKey;
    KvoPreferences& m_preferences;
    KvoHttpClient& m_http;
    KvoClock& m_clock;
    KvoUrlOpener& m_opener;
    std::optional<KvoBackendSession> m_session;
    // Moves on every sign-in and sign-out, so an older refresh's answer is dropped.
    quint64 m_sessionGeneration = 0;
    bool m_refreshRunning = false;
    std::exception_ptr m_refreshError;
    std::unique_ptr<KvoTimer> m_refreshTimer;
};
