/*
 * Converts the backend's token answer and a waiting browser flow into checked values, and both to
 * and from compact JSON text for storage. A fresh answer and a stored text both end in
 * kvoBackendSessionFromAnswer, so a session from either way has two non-empty tokens, a user
 * object with an id and a numeric expires_at. The accessors search the kept JSON on each call, so
 * there are no copied fields that could drift from it.
 */
#include "kvo_backend_session.h"

#include "kvo_account_records.h"

namespace {

// A missing key, a value that is not a string and a non-object all give an empty text, so callers
// need only one isEmpty() test.
QString backendSessionText(const KvoJson& object, const char* key) {
    if (!object.is_object()) {
        return {};
    }
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? kvoFromUtf8(found->get<std::string>()) : QString();
}

// These names are the stored format that kvoPkceFlowFromText compares against; changing one makes
// flows already stored unreadable.
const char* pkceFlowKindName(KvoPkceFlowKind kind) {
    switch (kind) {
    case KvoPkceFlowKind::link:
        return "link";
    case KvoPkceFlowKind::recovery:
        return "recovery";
    case KvoPkceFlowKind::signIn:
        break;
    }
    return "signin";
}

} // namespace

QString KvoBackendSession::accessToken() const {
    return backendSessionText(answer, "access_token");
}

QString KvoBackendSession::refreshToken() const {
    return backendSessionText(answer, "refresh_token");
}

double KvoBackendSession::expiresAt() const {
    const auto found = answer.find("expires_at");
    // Without a numeric value the session counts as expiring at the epoch, so it is long over.
    return found != answer.end() && found->is_number() ? found->get<double>() : 0.0;
}

const KvoJson& KvoBackendSession::user() const {
    // Static because a reference is returned; otherwise the reference points into answer and lives
    // only as long as that does.
    static const KvoJson none;
    const auto found = answer.find("user");
    return found != answer.end() ? *found : none;
}

QString KvoBackendSession::userId() const {
    return kvoAccountReadField(user(), "id", {});
}

std::optional<KvoBackendSession> kvoBackendSessionFromAnswer(KvoJson answer, double nowSeconds) {
    if (!answer.is_object()) {
        return std::nullopt;
    }
    KvoBackendSession session{std::move(answer)};
    // contains() has to come before the [] access, which would insert a missing key into this
    // non-const object.
    if (session.accessToken().isEmpty() || session.refreshToken().isEmpty() ||
        !session.answer.contains("user") || !session.answer["user"].is_object() ||
        session.userId().isEmpty()) {
        return std::nullopt;
    }
    const auto expiresAt = session.answer.find("expires_at");
    if (expiresAt == session.answer.end() || !expiresAt->is_number()) {
        const auto expiresIn = session.answer.find("expires_in");
        const double lifetime =
            expiresIn != session.answer.end() && expiresIn->is_number() ? expiresIn->get<double>() : 3600.0;
        // With nowSeconds 1000.5 and expires_in 3600 this stores 4600; the cast drops the
        // fraction.
        session.answer["expires_at"] = static_cast<std::int64_t>(nowSeconds + lifetime);
    }
    return session;
}

QString kvoBackendSessionText(const KvoBackendSession& session) {
    return QString::fromUtf8(kvoJsonCompact(session.answer));
}

std::optional<KvoBackendSession> kvoBackendSessionFromText(const QString& text) {
    const KvoJsonResult parsed = kvoParseJson(text.toUtf8());
    // expires_at must be present, because the 0.0 passed below as the current time cannot give a
    // real expiry.
    if (!parsed.ok() || !parsed.value->is_object() || !parsed.value->contains("expires_at")) {
        return std::nullopt;
    }
    return kvoBackendSessionFromAnswer(*parsed.value, 0.0);
}

QString kvoPkceFlowText(const KvoPkceFlow& flow) {
    KvoJson json = KvoJson::object();
    json["verifier"] = kvoToUtf8(flow.verifier);
    json["kind"] = pkceFlowKindName(flow.kind);
    return QString::fromUtf8(kvoJsonCompact(json));
}

std::optional<KvoPkceFlow> kvoPkceFlowFromText(const QString& text) {
    const KvoJsonResult parsed = kvoParseJson(text.toUtf8());
    if (!parsed.ok()) {
        return std::nullopt;
    }
    KvoPkceFlow flow;
    flow.verifier = backendSessionText(*parsed.value, "verifier");
    const QString kind = backendSessionText(*parsed.value, "kind");
    if (flow.verifier.isEmpty()) {
        return std::nullopt;
    }
    if (kind == QLatin1String("signin")) {
        flow.kind = KvoPkceFlowKind::signIn;
    } else if (kind == QLatin1String("link")) {
        flow.kind = KvoPkceFlowKind::link;
    } else if (kind == QLatin1String("recovery")) {
        flow.kind = KvoPkceFlowKind::recovery;
    } else {
        // An unknown kind drops the whole flow instead of falling back to signIn.
        return std::nullopt;
    }
    return flow;
}
