#pragma once

// A stand-in for the hosted account backend on 127.0.0.1, on the program's own HTTP server: the
// authentication API (password, refresh and proof-key grants, browser authorize with a redirect to
// the callback, identity links, reset mails, password change, sign-out) and the data API (the
// profile, the workspace overview, the member overview and the club procedures), with the
// backend's error shapes, opaque rotating tokens, a log of every request and scripted failures.
// The club procedures change the workspace and member rows as the backend would.

#include "server/kvo_http_handler.h"
#include "util/kvo_json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class KvoClock;
class KvoHttpServer;

class KvoAccountMockBackend : public QObject, public KvoHttpHandler {
    Q_OBJECT
public:
    // The publishable key the mock expects in every request's "apikey".
    static constexpr const char* apiKey = "sb_publishable_mockKorvantoAccount0123456789AB";

    struct User {
        QString id;
        QString email;
        QString password;
        KvoJson metadata = KvoJson::object();
        QStringList providers{QStringLiteral("email")};
    };

    struct Logged {
        QByteArray method;
        QByteArray target; // as sent, query still encoded
        QByteArray path;
        QByteArray authorization;
        QByteArray apikey;
        KvoJson body; // null when there was none
    };

    explicit KvoAccountMockBackend(KvoClock& clock, QObject* parent = nullptr);
    ~KvoAccountMockBackend() override;

    // Listens on 127.0.0.1 (port 0: any free one).
    bool start(quint16 port = 0);
    void stop();
    quint16 port() const;
    QString baseUrl() const;

    void addUser(const User& user);
    // The user a provider sign-in in the browser signs in.
    void setBrowserUser(const QString& userId) { m_browserUserId = userId; }
    void setProfile(const QString& userId, KvoJson row) { m_profiles[userId] = std::move(row); }
    void removeProfile(const QString& userId) { m_profiles.remove(userId); }
    void setWorkspaces(const QString& userId, KvoJson rows) { m_workspaces[userId] = std::move(rows); }
    void setMembers(KvoJson rows) { m_members = std::move(rows); }
    // Lifetime of new access tokens, and whether token answers carry expires_at themselves.
    void setExpiresIn(int seconds) { m_expiresIn = seconds; }
    void setSendExpiresAt(bool send) { m_sendExpiresAt = send; }
    // The next request to method + path is answered with this status and body instead.
    void failNext(const QByteArray& method, const QByteArray& path, int status, KvoJson body);
    // While held, answers wait until release().
    void hold() { m_held = true; }
    void release();

    const QList<Logged>& requests() const { return m_log; }
    void clearLog() { m_log.clear(); }
    QList<Logged> requestsTo(const QByteArray& path) const;
    // Every access and refresh token handed out, and the codes of the browser flows and mails.
    QStringList issuedSecrets() const { return m_issued; }
    // The code of the last reset mail sent to this address, empty when none was.
    QString mailedCode(const QString& email) const { return m_mailedCodes.value(email); }
    // The callback the last browser authorize answered with.
    QByteArray lastRedirect() const { return m_lastRedirect; }
    // Whether the refresh token is still accepted.
    bool isRefreshTokenValid(const QString& token) const { return m_refreshTokens.contains(token); }
    int activeSessions() const;

    KvoHttpBodyPlan planBody(const KvoHttpServerRequest& head) const override;
    QCoro::Task<KvoHttpServerResponse> handle(KvoHttpServerRequest request) override;

Q_SIGNALS:
    void released();

private:
    struct PendingCode {
        QString challenge;
        QString userId;
        QString linkProvider; // an identity link: the provider to add
    };
    struct Failure {
        QByteArray method;
        QByteArray path;
        int status;
        KvoJson body;
    };

    KvoHttpServerResponse answer(const KvoHttpServerRequest& request, const KvoJson& body);
    KvoHttpServerResponse token(const KvoHttpServerRequest& request, const KvoJson& body);
    KvoHttpServerResponse sessionFor(const QString& userId);
    KvoHttpServerResponse authorize(const KvoHttpServerRequest& request, const QString& linkUserId);
    KvoHttpServerResponse rest(const KvoHttpServerRequest& request, const QString& userId,
                               const KvoJson& body);
    QString bearerUser(const KvoHttpServerRequest& request) const;
    KvoJson userJson(const User& user) const;
    QString newSecret(const char* kind);
    // The club procedures work on the workspace and member rows: a new club belongs to its
    // creator; adding access checks the caller's role, the person's account, an existing
    // membership and the limit of two management accounts per club, raising the backend's codes.
    QString workspaceRole(const QString& userId, const QString& workspaceId) const;
    void addWorkspaceRow(const QString& userId, const QString& workspaceId, const QString& name,
                         const QString& role);
    void addMemberRow(const QString& workspaceId, const QString& userId, const QString& role);
    KvoHttpServerResponse addClubMember(const QString& userId, const KvoJson& body);

    KvoClock& m_clock;
    std::unique_ptr<KvoHttpServer> m_server;
    QHash<QString, User> m_users;
    QString m_browserUserId;
    QHash<QString, KvoJson> m_profiles;
    QHash<QString, KvoJson> m_workspaces;
    KvoJson m_members = KvoJson::array();
    QHash<QString, QString> m_accessTokens;  // token -> user id
    QHash<QString, QString> m_refreshTokens; // token -> user id
    QHash<QString, PendingCode> m_codes;
    QHash<QString, QString> m_mailedCodes;
    QList<Failure> m_failures;
    QList<Logged> m_log;
    QStringList m_issued;
    QByteArray m_lastRedirect;
    int m_expiresIn = 3600;
    bool m_sendExpiresAt = false;
    bool m_held = false;
    int m_sequence = 0;
    int m_clubSequence = 0;
};
