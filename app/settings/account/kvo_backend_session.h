#pragma once

#include "util/kvo_json.h"

#include <QString>

#include <optional>

// A signed-in session of the backend: the token answer as the backend gave it, with "expires_at"
// (seconds since the epoch) filled in. Its user is the current user; the access token is only
// passed on, never read.
struct KvoBackendSession {
    KvoJson answer;

    QString accessToken() const;
    QString refreshToken() const;
    double expiresAt() const;
    const KvoJson& user() const;
    QString userId() const;
};

// A session from a token answer; expires_at from expires_in (3600 when missing) when the answer has
// none. None when a token, the user or its id is missing.
std::optional<KvoBackendSession> kvoBackendSessionFromAnswer(KvoJson answer, double nowSeconds);
// The session as kept in the preferences, and back (none for a damaged text).
QString kvoBackendSessionText(const KvoBackendSession& session);
std::optional<KvoBackendSession> kvoBackendSessionFromText(const QString& text);

// A browser flow waiting for its callback: the proof key's verifier and what the flow is for.
enum class KvoPkceFlowKind { signIn, link, recovery };

struct KvoPkceFlow {
    QString verifier;
    KvoPkceFlowKind kind = KvoPkceFlowKind::signIn;
};

QString kvoPkceFlowText(const KvoPkceFlow& flow);
std::optional<KvoPkceFlow> kvoPkceFlowFromText(const QString& text);
