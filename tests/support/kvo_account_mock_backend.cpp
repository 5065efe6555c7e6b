/*
 * Answers account requests on a local HTTP server from maps in memory, covering sign-in, sessions
 * and club membership. The server passes a request to handle, which logs it, holds it back if
 * asked to, and lets answer pick the reply: prepared failures first, then the routes, which apart
 * from the browser's page need the key. Successful password, refresh and code grants end in
 * sessionFor, and the access tokens stored there are what bearerUser accepts on the protected
 * routes. A code grant needs an earlier authorize or recover call that stored its code.
 */
#include "kvo_account_mock_backend.h"

#include "server/kvo_http_server.h"
#include "util/kvo_clock.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

#include <qcorosignal.h>

namespace {

// Errors of the sign-in routes carry the HTTP status as a number in code and a readable name in
// error_code, whereas mockDataError puts a string into code and its text into message.
KvoHttpServerResponse mockAuthError(int status, const char* errorCode, const char* msg) {
    KvoJson body = KvoJson::object();
    body["code"] = status;
    body["error_code"] = errorCode;
    body["msg"] = msg;
    return KvoHttpServerResponse::json(body, status);
}

KvoHttpServerResponse mockDataError(int status, const char* code, const QString& message) {
    KvoJson body = KvoJson::object();
    body["code"] = code;
    body["message"] = kvoToUtf8(message);
    body["details"] = nullptr;
    body["hint"] = nullptr;
    return KvoHttpServerResponse::json(body, status);
}

// Gives an empty string for a missing key, a value of another type or a body that is no object, so
// callers test for empty alone.
QString mockText(const KvoJson& body, const char* key) {
    if (!body.is_object() || !body.contains(key) || !body[key].is_string()) {
        return {};
    }
    return kvoFromUtf8(body[key].get<std::string>());
}

// The S256 method of PKCE: SHA-256 of the verifier, then base64url without padding. The 32 bytes
// of the hash become 43 characters; with the trailing = kept, the comparison in token would fail.
QString mockChallenge(const QString& verifier) {
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// "eq.<value>" of a filter; empty for anything else.
QString mockEquals(const std::optional<QString>& filter) {
    if (!filter || !filter->startsWith(QLatin1String("eq."))) {
        return {};
    }
    return filter->mid(3);
}

} // namespace

KvoAccountMockBackend::KvoAccountMockBackend(KvoClock& clock, QObject* parent)
    : QObject(parent), m_clock(clock), m_server(std::make_unique<KvoHttpServer>(*this, clock)) {
    m_server->setLogSink([](const QString&) {});
}

KvoAccountMockBackend::~KvoAccountMockBackend() {
    m_server->stop();
}

bool KvoAccountMockBackend::start(quint16 port) {
    return m_server->start(QHostAddress(QHostAddress::LocalHost), port);
}

void KvoAccountMockBackend::stop() {
    m_server->stop();
}

quint16 KvoAccountMockBackend::port() const {
    return m_server->serverPort();
}

QString KvoAccountMockBackend::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

// The first user added becomes the one the browser is signed in as, whom authorize picks when no
// link_user is given. Adding the same id again replaces the stored user.
void KvoAccountMockBackend::addUser(const User& user) {
    m_users.insert(user.id, user);
    if (m_browserUserId.isEmpty()) {
        m_browserUserId = user.id;
    }
}

// Applies to one request only. Several failures for the same method and path are used up in the
// order they were added, one per request.
void KvoAccountMockBackend::failNext(const QByteArray& method, const QByteArray& path, int status,
                                     KvoJson body) {
    m_failures.append({method, path, status, std::move(body)});
}

// The flag falls before the signal goes out, so requests that arrive from then on are not held,
// and the signal wakes those that are waiting.
void KvoAccountMockBackend::release() {
    m_held = false;
    Q_EMIT released();
}

QList<KvoAccountMockBackend::Logged> KvoAccountMockBackend::requestsTo(const QByteArray& path) const {
    QList<Logged> matching;
    for (const Logged& logged : m_log) {
        if (logged.path == path) {
            matching.append(logged);
        }
    }
    return matching;
}

// Counts refresh tokens: a sign-in adds one, and a refresh leaves the number as it was because it
// swaps the old token for a new one.
int KvoAccountMockBackend::activeSessions() const {
    return static_cast<int>(m_refreshTokens.size());
}

KvoHttpBodyPlan KvoAccountMockBackend::planBody(const KvoHttpServerRequest&) const {
    KvoHttpBodyPlan plan;
    plan.maxBytes = kvoHttpMaxSmallJsonBodyBytes;
    return plan;
}

// The running number keeps the values distinct even if the random part repeats. With kind refresh
// as the third value the result reads mockrefresh3x followed by 16 hex digits, padded with zeros
// on the left.
QString KvoAccountMockBackend::newSecret(const char* kind) {
    const QString secret = QStringLiteral("mock%1%2x%3")
                               .arg(QString::fromLatin1(kind))
                               .arg(++m_sequence)
                               .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    m_issued.append(secret);
    return secret;
}

KvoJson KvoAccountMockBackend::userJson(const User& user) const {
    KvoJson json = KvoJson::object();
    json["id"] = kvoToUtf8(user.id);
    json["aud"] = "authenticated";
    json["email"] = kvoToUtf8(user.email);
    json["user_metadata"] = user.metadata;
    KvoJson identities = KvoJson::array();
    for (const QString& provider : user.providers) {
        KvoJson identity = KvoJson::object();
        identity["provider"] = kvoToUtf8(provider);
        identity["user_id"] = kvoToUtf8(user.id);
        identities.push_back(identity);
    }
    json["identities"] = identities;
    return json;
}

// An empty result means not signed in: it covers a missing header, another scheme and a token that
// is not in the map. The 7 characters cut off are Bearer and its blank.
QString KvoAccountMockBackend::bearerUser(const KvoHttpServerRequest& request) const {
    const QByteArray authorization = request.header("authorization");
    if (!authorization.startsWith("Bearer ")) {
        return {};
    }
    return m_accessTokens.value(QString::fromLatin1(authorization.mid(7)));
}

QCoro::Task<KvoHttpServerResponse> KvoAccountMockBackend::handle(KvoHttpServerRequest request) {
    KvoJson body;
    if (!request.body.isEmpty()) {
        const KvoJsonResult parsed = kvoParseJson(request.body);
        // A body that cannot be parsed becomes a plain string: the log shows it, and mockText
        // reads any field of it as empty.
        body = parsed.ok() ? *parsed.value : KvoJson("<unreadable>");
    }
    // Logged before the hold and before any check, so held and refused requests are found by
    // requestsTo as well.
    m_log.append({request.method, request.target, request.path, request.header("authorization"),
                  request.header("apikey"), body});
    // The answer is worked out after the release, so tokens or failures changed in the meantime
    // count.
    if (m_held) {
        co_await qCoro(this, &KvoAccountMockBackend::released);
    }
    co_return answer(request, body);
}

KvoHttpServerResponse KvoAccountMockBackend::answer(const KvoHttpServerRequest& request,
                                                    const KvoJson& body) {
    const QByteArray& path = request.path;
    // Prepared failures come before the key check and can hit any path. The return right after
    // takeAt keeps the loop from running on over the shortened list.
    for (qsizetype i = 0; i < m_failures.size(); ++i) {
        if (m_failures[i].method == request.method && m_failures[i].path == request.path) {
            const Failure failure = m_failures.takeAt(i);
            return KvoHttpServerResponse::json(failure.body, failure.status);
        }
    }
    // The browser's page of a provider sign-in is the one place without a key.
    if (path == "/auth/v1/authorize" && request.method == "GET") {
        return authorize(request, {});
    }
    if (request.header("apikey") != apiKey) {
        return mockDataError(401, "", QStringLiteral("Invalid API key"));
    }
    if (path == "/auth/v1/token" && request.method == "POST") {
        return token(request, body);
    }
    if (path == "/auth/v1/user/identities/authorize" && request.method == "GET") {
        const QString userId = bearerUser(request);
        if (userId.isEmpty()) {
            return mockAuthError(401, "bad_jwt", "invalid JWT: unable to parse or verify signature");
        }
        QUrl url(baseUrl() + QStringLiteral("/auth/v1/authorize"));
        QUrlQuery query(QString::fromLatin1(request.query));
        // The returned address is opened in a browser without a bearer token, so the user travels
        // as link_user in the query, beside the parameters of the request: provider=x becomes
        // provider=x&link_user=u1.
        query.addQueryItem(QStringLiteral("link_user"), userId);
        url.setQuery(query);
        KvoJson answerBody = KvoJson::object();
        answerBody["url"] = kvoToUtf8(url.toString(QUrl::FullyEncoded));
        return KvoHttpServerResponse::json(answerBody);
    }
    if (path == "/auth/v1/recover" && request.method == "POST") {
        const QString email = mockText(body, "email");
        // A known and an unknown address get the same empty answer. Only a known one stores a
        // code, with the challenge of this request and no provider to link; the newest code per
        // address stands in m_mailedCodes, in place of a mail.
        for (const User& user : std::as_const(m_users)) {
            if (user.email == email) {
                const QString code = newSecret("code");
                m_codes.insert(code, {mockText(body, "code_challenge"), user.id, {}});
                m_mailedCodes.insert(email, code);
            }
        }
        return KvoHttpServerResponse::json(KvoJson::object());
    }
    if (path == "/auth/v1/user" && request.method == "PUT") {
        const QString userId = bearerUser(request);
        if (userId.isEmpty() || !m_users.contains(userId)) {
            return mockAuthError(401, "bad_jwt", "invalid JWT: unable to parse or verify signature");
        }
        const QString password = mockText(body, "password");
        // Five characters are refused, six pass. The check comes before the password is stored, so
        // the old one stays valid after a refusal.
        if (password.size() < 6) {
            return mockAuthError(422, "weak_password", "Password should be at least 6 characters.");
        }
        m_users[userId].password = password;
        return KvoHttpServerResponse::json(userJson(m_users[userId]));
    }
    if (path == "/auth/v1/logout" && request.method == "POST") {
        const QString userId = bearerUser(request);
        if (userId.isEmpty()) {
            return mockAuthError(401, "bad_jwt", "invalid JWT: unable to parse or verify signature");
        }
        const QString access = QString::fromLatin1(request.header("authorization").mid(7));
        m_accessTokens.remove(access);
        // This device's session only: its refresh tokens go too.
        for (auto it = m_refreshTokens.begin(); it != m_refreshTokens.end();) {
            it = it.value() == userId ? m_refreshTokens.erase(it) : std::next(it);
        }
        return KvoHttpServerResponse::noContent();
    }
    if (path.startsWith("/rest/v1/")) {
        const QString userId = bearerUser(request);
        if (userId.isEmpty()) {
            return mockDataError(401, "PGRST301", QStringLiteral("JWT expired"));
        }
        return rest(request, userId, body);
    }
    return mockDataError(404, "PGRST125", QStringLiteral("Invalid path specified in request URL"));
}

// Adds a new pair of tokens and leaves earlier sessions of the user alone. The lifetime is only
// reported to the client; bearerUser looks at the map, not at the clock.
KvoHttpServerResponse KvoAccountMockBackend::sessionFor(const QString& userId) {
    const QString access = newSecret("access");
    const QString refresh = newSecret("refresh");
    m_accessTokens.insert(access, userId);
    m_refreshTokens.insert(refresh, userId);
    KvoJson session = KvoJson::object();
    session["access_token"] = kvoToUtf8(access);
    session["token_type"] = "bearer";
    session["expires_in"] = m_expiresIn;
    if (m_sendExpiresAt) {
        // In seconds, while the clock counts milliseconds: 1700000000000 ms and a lifetime of 3600
        // give 1700003600.
        session["expires_at"] = m_clock.nowMillis() / 1000 + m_expiresIn;
    }
    session["refresh_token"] = kvoToUtf8(refresh);
    session["user"] = userJson(m_users.value(userId));
    return KvoHttpServerResponse::json(session);
}

KvoHttpServerResponse KvoAccountMockBackend::token(const KvoHttpServerRequest& request, const KvoJson& body) {
    const QString grant = request.queryValue(QStringLiteral("grant_type")).value_or(QString());
    if (grant == QLatin1String("password")) {
        const QString email = mockText(body, "email");
        const QString password = mockText(body, "password");
        for (const User& user : std::as_const(m_users)) {
            if (user.email == email && user.password == password) {
                return sessionFor(user.id);
            }
        }
        return mockAuthError(400, "invalid_credentials", "Invalid login credentials");
    }
    if (grant == QLatin1String("refresh_token")) {
        const QString refresh = mockText(body, "refresh_token");
        // Because take below removes the token, a second use of it ends here with 400.
        if (!m_refreshTokens.contains(refresh)) {
            return mockAuthError(400, "refresh_token_not_found",
                                 "Invalid Refresh Token: Refresh Token Not Found");
        }
        // Rotation: the used token is gone for good.
        const QString userId = m_refreshTokens.take(refresh);
        return sessionFor(userId);
    }
    if (grant == QLatin1String("pkce")) {
        const QString code = mockText(body, "auth_code");
        const QString verifier = mockText(body, "code_verifier");
        if (!m_codes.contains(code)) {
            return mockAuthError(404, "flow_state_not_found",
                                 "invalid flow state, no valid flow state found");
        }
        const PendingCode pending = m_codes.value(code);
        // The verifier is checked before the code is removed: a wrong one leaves the code in place
        // for another try, a right one uses it up.
        if (mockChallenge(verifier) != pending.challenge) {
            return mockAuthError(400, "bad_code_verifier",
                                 "code challenge does not match previously saved code verifier");
        }
        m_codes.remove(code);
        // The provider is set only for codes from a linking request. The second condition keeps
        // one that is already linked from being listed twice.
        if (!pending.linkProvider.isEmpty() &&
            !m_users[pending.userId].providers.contains(pending.linkProvider)) {
            m_users[pending.userId].providers.append(pending.linkProvider);
        }
        return sessionFor(pending.userId);
    }
    return mockAuthError(400, "validation_failed", "unsupported_grant_type");
}

KvoHttpServerResponse KvoAccountMockBackend::authorize(const KvoHttpServerRequest& request, const QString&) {
    const QString provider = request.queryValue(QStringLiteral("provider")).value_or(QString());
    const QString redirect = request.queryValue(QStringLiteral("redirect_to")).value_or(QString());
    const QString challenge = request.queryValue(QStringLiteral("code_challenge")).value_or(QString());
    const QString method = request.queryValue(QStringLiteral("code_challenge_method")).value_or(QString());
    const QString linkUser = request.queryValue(QStringLiteral("link_user")).value_or(QString());
    if (provider.isEmpty() || redirect.isEmpty() || challenge.isEmpty() || method != QLatin1String("s256")) {
        return mockAuthError(400, "validation_failed", "missing provider, redirect or code challenge");
    }
    // Linking names its user in the query; a plain sign-in takes the browser's user. Only linking
    // stores the provider with the code, which makes token add it later.
    const QString userId = linkUser.isEmpty() ? m_browserUserId : linkUser;
    const QString code = newSecret("code");
    m_codes.insert(code, {challenge, userId, linkUser.isEmpty() ? QString() : provider});
    QUrl location(redirect);
    location.setQuery(QStringLiteral("code=") + code);
    m_lastRedirect = location.toEncoded();
    return KvoHttpServerResponse::redirect(m_lastRedirect, 302);
}

KvoHttpServerResponse KvoAccountMockBackend::rest(const KvoHttpServerRequest& request, const QString& userId,
                                                  const KvoJson& body) {
    const QByteArray& path = request.path;
    if (path == "/rest/v1/profiles" && request.method == "GET") {
        KvoJson rows = KvoJson::array();
        // An unknown id gives an empty list with the normal status, not an error, as a filter
        // without a match does.
        const QString id = mockEquals(request.queryValue(QStringLiteral("id")));
        if (m_profiles.contains(id)) {
            rows.push_back(m_profiles.value(id));
        }
        return KvoHttpServerResponse::json(rows);
    }
    if (path == "/rest/v1/account_workspace_overview" && request.method == "GET") {
        const QString id = mockEquals(request.queryValue(QStringLiteral("user_id")));
        return KvoHttpServerResponse::json(m_workspaces.value(id, KvoJson::array()));
    }
    if (path == "/rest/v1/rpc/account_club_member_overview" && request.method == "POST") {
        return KvoHttpServerResponse::json(m_members);
    }
    if (path == "/rest/v1/rpc/create_club_workspace" && request.method == "POST") {
        const QString name = mockText(body, "workspace_name");
        if (name.isEmpty()) {
            return mockDataError(400, "P0001", QStringLiteral("club_workspace_name_required"));
        }
        // The club is the caller's, who owns it.
        const QString id = QStringLiteral("ws-club-%1").arg(++m_clubSequence);
        // Both rows are needed: workspaceRole reads the caller's role from the workspace list,
        // while addClubMember counts managers and looks for duplicates in the member list.
        addWorkspaceRow(userId, id, name, QStringLiteral("owner"));
        addMemberRow(id, userId, QStringLiteral("owner"));
        return KvoHttpServerResponse::json(kvoToUtf8(id));
    }
    if (path == "/rest/v1/rpc/add_club_member" && request.method == "POST") {
        return addClubMember(userId, body);
    }
    return mockDataError(404, "PGRST205", QStringLiteral("Could not find the table in the schema cache"));
}

QString KvoAccountMockBackend::workspaceRole(const QString& userId, const QString& workspaceId) const {
    for (const KvoJson& row : m_workspaces.value(userId, KvoJson::array())) {
        if (mockText(row, "workspace_id") == workspaceId) {
            return mockText(row, "role");
        }
    }
    return {};
}

void KvoAccountMockBackend::addWorkspaceRow(const QString& userId, const QString& workspaceId, const QString& name,
                                            const QString& role) {
    KvoJson rows = m_workspaces.value(userId, KvoJson::array());
    rows.push_back(KvoJson{{"workspace_id", kvoToUtf8(workspaceId)},
                           {"kind", "club"},
                           {"name", kvoToUtf8(name)},
                           {"role", kvoToUtf8(role)}});
    // The overview's order: kind, then name.
    std::stable_sort(rows.begin(), rows.end(), [](const KvoJson& a, const KvoJson& b) {
        // Names decide only within one kind: club B followed by club A comes out as A, B, and rows
        // equal in both keep the order they were added in.
        const QString kindA = mockText(a, "kind");
        const QString kindB = mockText(b, "kind");
        return kindA != kindB ? kindA < kindB : mockText(a, "name") < mockText(b, "name");
    });
    m_workspaces[userId] = rows;
}

void KvoAccountMockBackend::addMemberRow(const QString& workspaceId, const QString& userId, const QString& role) {
    const User user = m_users.value(userId);
    const KvoJson profile = m_profiles.value(userId, KvoJson::object());
    KvoJson row{{"workspace_id", kvoToUtf8(workspaceId)},
                {"user_id", kvoToUtf8(userId)},
                {"email", kvoToUtf8(user.email)},
                {"role", kvoToUtf8(role)}};
    if (profile.is_object() && profile.contains("display_name")) {
        row["display_name"] = profile["display_name"];
    }
    m_members.push_back(row);
}

// The checks run from the caller's rights over the address to the club's limit, and the first that
// fails names the error. Nothing is written before all have passed, so a refusal leaves both lists
// unchanged.
KvoHttpServerResponse KvoAccountMockBackend::addClubMember(const QString& userId, const KvoJson& body) {
    const QString workspaceId = mockText(body, "target_workspace_id");
    const QString email = mockText(body, "member_email");
    const QString role = mockText(body, "member_role");
    const QString callerRole = workspaceRole(userId, workspaceId);
    const auto refuse = [](const char* code) { return mockDataError(400, "P0001", QString::fromLatin1(code)); };
    if (callerRole != QLatin1String("owner") && callerRole != QLatin1String("admin")) {
        return refuse("club_member_forbidden");
    }
    const bool administration = role == QLatin1String("admin") || role == QLatin1String("owner");
    // An admin may add ordinary members, but only an owner may add another admin or owner.
    if (administration && callerRole != QLatin1String("owner")) {
        return refuse("club_member_admin_forbidden");
    }
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    if (at <= 0 || email.indexOf(QLatin1Char('.'), at) < 0) {
        return refuse("club_member_email_invalid");
    }
    QString memberId;
    for (const User& user : std::as_const(m_users)) {
        if (user.email.compare(email, Qt::CaseInsensitive) == 0) {
            memberId = user.id;
        }
    }
    if (memberId.isEmpty()) {
        return refuse("club_member_account_not_found");
    }
    // The loop looks for a duplicate and counts the owners and admins of this club on the way. A
    // new club starts at 1 with its owner, so one more admin fits and the next is refused.
    int managers = 0;
    for (const KvoJson& row : m_members) {
        if (mockText(row, "workspace_id") != workspaceId) {
            continue;
        }
        if (mockText(row, "user_id") == memberId) {
            return refuse("club_member_already_member");
        }
        const QString rowRole = mockText(row, "role");
        managers += rowRole == QLatin1String("owner") || rowRole == QLatin1String("admin") ? 1 : 0;
    }
    // At most two management accounts per club.
    if (administration && managers >= 2) {
        return refuse("club_member_admin_limit");
    }
    // Member rows carry no club name, so it is copied from the caller's workspace row, which must
    // exist because the caller's role was found there above.
    QString clubName;
    for (const KvoJson& row : m_workspaces.value(userId, KvoJson::array())) {
        if (mockText(row, "workspace_id") == workspaceId) {
            clubName = mockText(row, "name");
        }
    }
    addMemberRow(workspaceId, memberId, role);
    addWorkspaceRow(memberId, workspaceId, clubName, role);
    return KvoHttpServerResponse::noContent();
}
