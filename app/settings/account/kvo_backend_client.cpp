/*
 * Talks to the account backend over HTTP and owns the signed-in session, kept in memory and in the
 * preferences so that a restart picks it up. Requests pass through call(); queries, password
 * changes and identity links first take a token from freshAccessToken, which renews a session
 * close to expiry. Browser sign-in, linking and recovery store a PKCE flow, and handleLink later
 * redeems the code from the callback link with it. The session generation counts sign-ins and
 * sign-outs, so that a late answer is not applied to a session it does not belong to.
 */
#include "kvo_backend_client.h"

#include "kvo_account_config.h"
#include "kvo_account_errors.h"
#include "kvo_account_pkce.h"
#include "kvo_account_records.h"
#include "kvo_url_opener.h"

#include "server/kvo_display_name.h"
#include "store/kvo_preferences.h"
#include "util/kvo_clock.h"

#include <QMetaObject>
#include <QPointer>
#include <QUrlQuery>

#include <qcorosignal.h>

namespace {

// 4 MiB, or 4,194,304 bytes, set as the body limit of each request that call() builds.
constexpr qint64 kvoAccountMaxAnswerBytes = 4 * 1024 * 1024;

bool accountCallSucceeded(const KvoHttpResponse& response) {
    return response.ok() && response.status >= 200 && response.status < 300;
}

// A refused refresh: the backend will not take this refresh token again. A server error, a time-out
// or a throttled answer leaves the session as it is.
bool accountRefreshRefused(const KvoHttpResponse& response) {
    // So 400 and 401 end the session, while 408, 429 and 503 keep it.
    return response.ok() && response.status >= 400 && response.status < 500 && response.status != 408 &&
           response.status != 429;
}

KvoAccountAuthError accountNotSignedIn() {
    return KvoAccountAuthError(QStringLiteral("Nicht angemeldet."), 0, QStringLiteral("not_signed_in"));
}

KvoAccountAuthError accountIncompleteAnswer(int status) {
    return KvoAccountAuthError(QStringLiteral("Antwort des Account-Servers ist unvollständig."), status, {});
}

// The browser may be sent to the backend's own pages only: https, or a loopback address.
bool accountBrowserAddressAllowed(const QUrl& url) {
    // Query and fragment are cut for the check only; the caller opens the full address.
    return kvoIsAccountBackendAddressAllowed(url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment));
}

// QUrlQuery leaves a plus as it is, while form encoding uses it for a blank, hence the
// replacement. It suits the error texts read here; the sign-in code is read without it, since a
// plus there must survive.
QString accountLinkParameter(const QUrlQuery& query, const QString& key) {
    return query.queryItemValue(key, QUrl::FullyDecoded)
        .replace(QLatin1Char('+'), QLatin1Char(' '))
        .trimmed();
}

} // namespace

QByteArray kvoAccountQueryText(const KvoQueryItems& items) {
    QByteArray text;
    for (const auto& [key, value] : items) {
        if (!text.isEmpty()) {
            text += '&';
        }
        // Both sides are encoded before joining, so a separator inside a value cannot split it:
        // key "a b" with value "x&y" becomes a%20b=x%26y.
        text += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return text;
}

// Scheme and host must match exactly, and user info, a port (-1 means none) or a longer path rule
// a link out: path "/" passes, "/x" does not. Query and fragment are not looked at here;
// handleLink reads them.
bool kvoIsAccountCallbackLink(const QUrl& link) {
    return link.isValid() && link.scheme() == QLatin1String("korvanto") &&
           link.host() == QLatin1String("login-callback") && link.userInfo().isEmpty() && link.port() == -1 &&
           (link.path().isEmpty() || link.path() == QLatin1String("/"));
}

// Restores the stored session, so currentUser answers even before start. No event is sent here,
// because nothing can be connected to an object still under construction; start announces the
// session instead.
KvoBackendClient::KvoBackendClient(QUrl base, QString apiKey, KvoPreferences& preferences,
                                   KvoHttpClient& http, KvoClock& clock, KvoUrlOpener& opener,
                                   QObject* parent)
    : QObject(parent), m_base(std::move(base)), m_apiKey(std::move(apiKey)), m_preferences(preferences),
      m_http(http), m_clock(clock), m_opener(opener) {
    const QString key = QString::fromLatin1(kvoAccountSessionKey);
    if (const std::optional<QString> stored = m_preferences.getString(key)) {
        m_session = kvoBackendSessionFromText(*stored);
        if (!m_session) {
            qWarning("Korvanto: gespeicherte Account-Sitzung ist unlesbar und wurde verworfen");
            // Otherwise the same unreadable text would be met again at the next launch.
            m_preferences.remove(key);
        }
    }
}

KvoBackendClient::~KvoBackendClient() = default;

// A second call does nothing, because the timer already exists.
void KvoBackendClient::start() {
    if (m_refreshTimer) {
        return;
    }
    m_refreshTimer = m_clock.createTimer();
    m_refreshTimer->setSingleShot(false);
    connect(m_refreshTimer.get(), &KvoTimer::timeout, this, &KvoBackendClient::onTick);
    m_refreshTimer->start(refreshTickMs);
    // Queued, so that listeners connected right after start still hear initialSession, which is
    // sent with or without a session. The tick that follows renews a stale session at once instead
    // of after the first timer interval.
    QMetaObject::invokeMethod(
        this,
        [this]() {
            Q_EMIT authEvent(KvoAuthEvent::initialSession);
            onTick();
        },
        Qt::QueuedConnection);
}

std::optional<KvoJson> KvoBackendClient::currentUser() const {
    if (!m_session) {
        return std::nullopt;
    }
    return m_session->user();
}

std::optional<QString> KvoBackendClient::currentUserId() const {
    if (!m_session) {
        return std::nullopt;
    }
    return m_session->userId();
}

QUrl KvoBackendClient::endpoint(const QString& path, const KvoQueryItems& query) const {
    QUrl url = m_base;
    // Appended to the base path, since setPath replaces the whole of it: base path "/x" and
    // "/auth/v1/token" give "/x/auth/v1/token".
    url.setPath(m_base.path() + path);
    if (!query.isEmpty()) {
        // The text is percent-encoded already, and StrictMode takes it that way without correcting
        // it.
        url.setQuery(QString::fromLatin1(kvoAccountQueryText(query)), QUrl::StrictMode);
    }
    return url;
}

// Parameters come by value because the coroutine outlives the caller's temporaries across the
// await. The answer is handed back unjudged: each caller checks for a missing answer or a refusing
// status and picks its own error.
QCoro::Task<KvoHttpResponse> KvoBackendClient::call(QByteArray method, QString path, KvoQueryItems query,
                                                    std::optional<KvoJson> body, QString bearer) {
    KvoHttpRequest request;
    request.method = std::move(method);
    request.url = endpoint(path, query);
    request.headers.append({QByteArrayLiteral("apikey"), m_apiKey.toUtf8()});
    request.headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")});
    // The token exchanges and the recovery mail pass no bearer, as they work without a session;
    // the header is then left out.
    if (!bearer.isEmpty()) {
        request.headers.append(
            {QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + bearer.toUtf8()});
    }
    if (body) {
        request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
        request.body = kvoJsonCompact(*body);
    }
    request.connectTimeoutMs = connectTimeoutMs;
    request.responseTimeoutMs = responseTimeoutMs;
    request.totalTimeoutMs = totalTimeoutMs;
    request.maxBodyBytes = kvoAccountMaxAnswerBytes;
    co_return co_await m_http.send(std::move(request));
}

// Gives a whole session or throws: a successful answer that is not JSON, or from which no session
// can be built, becomes an incomplete-answer error with its status.
KvoBackendSession KvoBackendClient::sessionFromAnswer(const KvoHttpResponse& response) const {
    const KvoJsonResult parsed = kvoParseJson(response.body);
    if (!parsed.ok()) {
        throw accountIncompleteAnswer(response.status);
    }
    std::optional<KvoBackendSession> session =
        kvoBackendSessionFromAnswer(*parsed.value, m_clock.nowSeconds());
    if (!session) {
        throw accountIncompleteAnswer(response.status);
    }
    return std::move(*session);
}

// Leaves the generation alone, because a refresh or a changed user is still the same session; the
// sign-in paths raise it themselves beforehand. A failed write is only logged, and the session
// then works until the program ends.
void KvoBackendClient::installSession(KvoBackendSession session) {
    // Stored before it is used: a refresh token the backend has rotated must never be lost.
    if (!m_preferences.setString(QString::fromLatin1(kvoAccountSessionKey), kvoBackendSessionText(session))) {
        qWarning("Korvanto: Account-Sitzung konnte nicht gespeichert werden: %s",
                 qPrintable(m_preferences.lastError()));
    }
    m_session = std::move(session);
}

// Raising the generation keeps a refresh or password change still in flight from putting the old
// session back once its answer arrives.
void KvoBackendClient::clearSession() {
    m_session.reset();
    ++m_sessionGeneration;
    if (!m_preferences.remove(QString::fromLatin1(kvoAccountSessionKey))) {
        qWarning("Korvanto: Account-Sitzung konnte nicht entfernt werden: %s",
                 qPrintable(m_preferences.lastError()));
    }
}

void KvoBackendClient::storeFlow(const KvoPkceFlow& flow) {
    if (!m_preferences.setString(QString::fromLatin1(kvoAccountPkceFlowKey), kvoPkceFlowText(flow))) {
        qWarning("Korvanto: Browser-Anmeldung konnte nicht gespeichert werden: %s",
                 qPrintable(m_preferences.lastError()));
    }
}

// There is one key for all kinds of flow, so a newly stored flow replaces an earlier one, whose
// code can then no longer be redeemed.
std::optional<KvoPkceFlow> KvoBackendClient::storedFlow() const {
    const std::optional<QString> text = m_preferences.getString(QString::fromLatin1(kvoAccountPkceFlowKey));
    return text ? kvoPkceFlowFromText(*text) : std::nullopt;
}

void KvoBackendClient::dropFlow(const QString& verifier) {
    const std::optional<KvoPkceFlow> flow = storedFlow();
    // A newer flow has taken its place: it stays.
    if (flow && flow->verifier != verifier) {
        return;
    }
    // Also reached when nothing readable is stored, which clears an unreadable leftover.
    m_preferences.remove(QString::fromLatin1(kvoAccountPkceFlowKey));
}

// Only the challenge leaves the program here. The verifier stays in the preferences until
// handleLink sends it along with the code, which ties the code to this installation.
KvoQueryItems KvoBackendClient::browserFlowQuery(const QString& provider, const QString& scopes,
                                                 const QString& challenge) const {
    KvoQueryItems query{{QStringLiteral("provider"), provider},
                        {QStringLiteral("redirect_to"), QString::fromLatin1(kvoAccountCallbackAddress)},
                        {QStringLiteral("code_challenge"), challenge},
                        {QStringLiteral("code_challenge_method"), QStringLiteral("s256")}};
    if (!scopes.isEmpty()) {
        query.append({QStringLiteral("scopes"), scopes});
    }
    return query;
}

QCoro::Task<> KvoBackendClient::signInWithPassword(QString email, QString password) {
    KvoJson body = KvoJson::object();
    body["email"] = kvoToUtf8(email);
    body["password"] = kvoToUtf8(password);
    // Built before the co_await: GCC 12 mishandles a braced list inside one.
    const KvoQueryItems query{{QStringLiteral("grant_type"), QStringLiteral("password")}};
    const KvoHttpResponse response =
        co_await call("POST", QStringLiteral("/auth/v1/token"), query, std::move(body), {});
    if (!accountCallSucceeded(response)) {
        throw kvoAccountAuthError(response);
    }
    // Parsed before anything changes: an incomplete answer throws here and leaves a present
    // session and its generation untouched.
    KvoBackendSession session = sessionFromAnswer(response);
    ++m_sessionGeneration;
    installSession(std::move(session));
    Q_EMIT authEvent(KvoAuthEvent::signedIn);
}

// Signs out locally first, so the session is gone and listeners know it even without a connection.
// The backend is told afterwards, and a failure there still reaches the caller as an exception.
QCoro::Task<> KvoBackendClient::signOut() {
    if (!m_session) {
        co_return;
    }
    // Copied now, because clearSession destroys the session that holds it and the logout call
    // still needs it.
    const QString token = m_session->accessToken();
    clearSession();
    Q_EMIT authEvent(KvoAuthEvent::signedOut);
    // Built before the co_await: GCC 12 mishandles a braced list inside one.
    const KvoQueryItems query{{QStringLiteral("scope"), QStringLiteral("local")}};
    const KvoHttpResponse response =
        co_await call("POST", QStringLiteral("/auth/v1/logout"), query, std::nullopt, token);
    // With 401 or 404 the backend no longer accepts or knows the session, so there is nothing left
    // to end and this counts as done.
    if (accountCallSucceeded(response) ||
        (response.ok() && (response.status == 401 || response.status == 404))) {
        co_return;
    }
    throw kvoAccountAuthError(response);
}

// True means only that the browser was opened. The sign-in itself finishes in handleLink, possibly
// after a restart, since the flow lies in the preferences; it must be stored before the browser
// can come back with a code.
bool KvoBackendClient::signInWithProvider(const QString& provider, const QString& scopes) {
    const KvoPkceFlow flow{kvoPkceVerifier(), KvoPkceFlowKind::signIn};
    storeFlow(flow);
    const QUrl url = endpoint(QStringLiteral("/auth/v1/authorize"),
                              browserFlowQuery(provider, scopes, kvoPkceChallenge(flow.verifier)));
    if (!m_opener.openUrl(url)) {
        dropFlow(flow.verifier);
        return false;
    }
    return true;
}

// Unlike signInWithProvider, this asks the backend for the page address first, because the request
// needs the bearer token and a browser would not send it.
QCoro::Task<bool> KvoBackendClient::linkIdentity(QString provider, QString scopes) {
    const QString token = co_await freshAccessToken();
    const KvoPkceFlow flow{kvoPkceVerifier(), KvoPkceFlowKind::link};
    KvoQueryItems query = browserFlowQuery(provider, scopes, kvoPkceChallenge(flow.verifier));
    // Asks for the address in the answer's body, where it is read below, rather than as a
    // redirect.
    query.append({QStringLiteral("skip_http_redirect"), QStringLiteral("true")});
    const KvoHttpResponse response = co_await call(
        "GET", QStringLiteral("/auth/v1/user/identities/authorize"), query, std::nullopt, token);
    if (!accountCallSucceeded(response)) {
        throw kvoAccountAuthError(response);
    }
    const KvoJsonResult parsed = kvoParseJson(response.body);
    const QUrl url(parsed.ok() ? kvoAccountReadField(*parsed.value, "url", {}) : QString(), QUrl::StrictMode);
    if (!accountBrowserAddressAllowed(url)) {
        throw accountIncompleteAnswer(response.status);
    }
    // Stored only after the answer has passed its checks, so a failed request does not overwrite
    // an earlier flow that still waits for its code.
    storeFlow(flow);
    if (!m_opener.openUrl(url)) {
        dropFlow(flow.verifier);
        co_return false;
    }
    co_return true;
}

QCoro::Task<> KvoBackendClient::resetPasswordForEmail(QString email) {
    // The kind is what later makes handleLink report passwordRecovery instead of signedIn, as the
    // callback link itself is not asked for it.
    const KvoPkceFlow flow{kvoPkceVerifier(), KvoPkceFlowKind::recovery};
    KvoJson body = KvoJson::object();
    body["email"] = kvoToUtf8(email);
    body["code_challenge"] = kvoToUtf8(kvoPkceChallenge(flow.verifier));
    body["code_challenge_method"] = "s256";
    // Kept before the call: once the backend has the challenge, its mail may come back.
    storeFlow(flow);
    const KvoQueryItems query{
        {QStringLiteral("redirect_to"), QString::fromLatin1(kvoAccountCallbackAddress)}};
    const KvoHttpResponse response =
        co_await call("POST", QStringLiteral("/auth/v1/recover"), query, std::move(body), {});
    if (!accountCallSucceeded(response)) {
        throw kvoAccountAuthError(response);
    }
}

QCoro::Task<> KvoBackendClient::updatePassword(QString password) {
    const QString token = co_await freshAccessToken();
    // Taken after the token, since waiting for that may span a sign-out and a new sign-in; the
    // number must belong to the session whose token is sent.
    const quint64 generation = m_sessionGeneration;
    KvoJson body = KvoJson::object();
    body["password"] = kvoToUtf8(password);
    const KvoHttpResponse response =
        co_await call("PUT", QStringLiteral("/auth/v1/user"), {}, std::move(body), token);
    if (!accountCallSucceeded(response)) {
        throw kvoAccountAuthError(response);
    }
    const KvoJsonResult parsed = kvoParseJson(response.body);
    if (m_session && generation == m_sessionGeneration && parsed.ok() && parsed.value->is_object() &&
        !kvoAccountReadField(*parsed.value, "id", {}).isEmpty()) {
        // Copied from the session as it is now, not as it was before the call: a refresh in
        // between may have replaced the tokens, and an older copy would bring the spent ones back.
        KvoBackendSession session = *m_session;
        session.answer["user"] = *parsed.value;
        installSession(std::move(session));
    }
    // Sent even when the answer could not be merged into the session, because the backend has
    // accepted the new password by then.
    Q_EMIT authEvent(KvoAuthEvent::userUpdated);
}

QCoro::Task<KvoJson> KvoBackendClient::select(QString relation, KvoQueryItems query) {
    const QString token = co_await freshAccessToken();
    const KvoHttpResponse response =
        co_await call("GET", QStringLiteral("/rest/v1/") + relation, query, std::nullopt, token);
    // No answer and a refusal raise different errors, so a caller can tell a lost connection from
    // a rejected query.
    if (!response.ok()) {
        throw kvoAccountNetworkError(response);
    }
    if (!accountCallSucceeded(response)) {
        throw kvoAccountQueryError(response);
    }
    const KvoJsonResult parsed = kvoParseJson(response.body);
    // Callers may rely on an array: any other JSON value, an object included, throws.
    if (!parsed.ok() || !parsed.value->is_array()) {
        throw KvoAccountQueryError(QStringLiteral("Antwort des Account-Servers ist keine Liste."), {},
                                   response.status);
    }
    co_return *parsed.value;
}

QCoro::Task<KvoJson> KvoBackendClient::rpc(QString name, KvoJson parameters) {
    const QString token = co_await freshAccessToken();
    const KvoHttpResponse response =
        co_await call("POST", QStringLiteral("/rest/v1/rpc/") + name, {}, std::move(parameters), token);
    if (!response.ok()) {
        throw kvoAccountNetworkError(response);
    }
    if (!accountCallSucceeded(response)) {
        throw kvoAccountQueryError(response);
    }
    // An empty body is not valid JSON, but a function without a result may answer with one. It
    // counts as success and gives a default KvoJson.
    if (response.body.trimmed().isEmpty()) {
        co_return KvoJson();
    }
    const KvoJsonResult parsed = kvoParseJson(response.body);
    if (!parsed.ok()) {
        throw KvoAccountQueryError(QStringLiteral("Antwort des Account-Servers ist kein gültiges JSON."), {},
                                   response.status);
    }
    co_return *parsed.value;
}

// Finishes a browser flow: checks the link, reads its parameters, redeems the code with the stored
// verifier and installs the session. A foreign link is ignored silently; an error, a missing code
// or a missing flow is logged and ends here without an exception, whereas a failed exchange
// throws.
QCoro::Task<> KvoBackendClient::handleLink(QString link) {
    const QUrl url(link);
    if (!kvoIsAccountCallbackLink(url)) {
        co_return;
    }
    QUrlQuery parameters(url.query(QUrl::FullyEncoded));
    // The query comes first; the fragment is read only when the query holds neither a code nor an
    // error, as the answer may stand in either place.
    if (!parameters.hasQueryItem(QStringLiteral("code")) &&
        !parameters.hasQueryItem(QStringLiteral("error"))) {
        parameters = QUrlQuery(url.fragment(QUrl::FullyEncoded));
    }
    const QString error = accountLinkParameter(parameters, QStringLiteral("error"));
    if (!error.isEmpty()) {
        const QString description = accountLinkParameter(parameters, QStringLiteral("error_description"));
        // Whoever made the link wrote these: one line in the log.
        qWarning("Korvanto: Anmeldung im Browser fehlgeschlagen: %s",
                 qPrintable(kvoOneLineText(description.isEmpty() ? error : description)));
        co_return;
    }
    const QString code = parameters.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty()) {
        qWarning("Korvanto: Anmelde-Link ohne Code ignoriert");
        co_return;
    }
    // Without the stored verifier the code cannot be redeemed, so a link that no flow here asked
    // for changes nothing.
    const std::optional<KvoPkceFlow> flow = storedFlow();
    if (!flow) {
        qWarning("Korvanto: Anmelde-Code ohne laufende Browser-Anmeldung ignoriert");
        co_return;
    }
    KvoJson body = KvoJson::object();
    body["auth_code"] = kvoToUtf8(code);
    body["code_verifier"] = kvoToUtf8(flow->verifier);
    // Built before the co_await: GCC 12 mishandles a braced list inside one.
    const KvoQueryItems query{{QStringLiteral("grant_type"), QStringLiteral("pkce")}};
    const KvoHttpResponse response =
        co_await call("POST", QStringLiteral("/auth/v1/token"), query, std::move(body), {});
    if (!response.ok()) {
        // Kept: the same link may be handed over again.
        throw kvoAccountNetworkError(response);
    }
    if (!accountCallSucceeded(response)) {
        const KvoAccountAuthError error = kvoAccountAuthError(response);
        // A code of another (older) flow does not match this verifier: this flow still waits for
        // its own code. Any other refusal ends it.
        if (error.errorCode() != QLatin1String("bad_code_verifier")) {
            dropFlow(flow->verifier);
        }
        throw error;
    }
    // Dropped before the answer is parsed: the code is spent by now, so the flow is over even if
    // the session turns out incomplete. The local copy still supplies the kind below.
    dropFlow(flow->verifier);
    KvoBackendSession session = sessionFromAnswer(response);
    ++m_sessionGeneration;
    installSession(std::move(session));
    Q_EMIT authEvent(flow->kind == KvoPkceFlowKind::recovery ? KvoAuthEvent::passwordRecovery
                                                             : KvoAuthEvent::signedIn);
}

bool KvoBackendClient::needsRefresh() const {
    // An expired session counts as well: expiry 1000 at clock 1010 gives -10, below any positive
    // margin. With exactly the margin left, it is not yet due.
    return m_session && m_session->expiresAt() - m_clock.nowSeconds() < refreshMarginSeconds;
}

// Gives a token for the next request, renewing the session first when it is close to expiry. Each
// caller awaits it before building its request, so it may throw before anything is sent.
QCoro::Task<QString> KvoBackendClient::freshAccessToken() {
    if (!m_session) {
        throw accountNotSignedIn();
    }
    if (needsRefresh()) {
        try {
            co_await refreshSession();
        } catch (const KvoAccountAuthError& error) {
            // Without an answer the old token serves while it lasts.
            if (!error.isNetwork() || !m_session || m_session->expiresAt() <= m_clock.nowSeconds()) {
                throw;
            }
        }
    }
    // Checked again, because the session may have gone during the wait: after a sign-out,
    // runRefresh returns without an error.
    if (!m_session) {
        throw accountNotSignedIn();
    }
    co_return m_session->accessToken();
}

// Lets one refresh run at a time. If two queries find the session close to expiry, the first sends
// the request and the second waits for refreshSettled; both then get the same outcome, including
// the error. Two parallel requests would spend the same refresh token twice.
QCoro::Task<> KvoBackendClient::refreshSession() {
    if (m_refreshRunning) {
        co_await qCoro(this, &KvoBackendClient::refreshSettled);
    } else {
        m_refreshRunning = true;
        m_refreshError = nullptr;
        try {
            co_await runRefresh();
        } catch (...) {
            // Kept instead of passed on at once, so that the lines below still run; otherwise the
            // flag would stay set and the waiting callers would hang.
            m_refreshError = std::current_exception();
        }
        // Reset before the signal: a woken caller that asks for another refresh would otherwise
        // wait for a signal that no running refresh is going to send.
        m_refreshRunning = false;
        Q_EMIT refreshSettled();
    }
    if (m_refreshError) {
        std::rethrow_exception(m_refreshError);
    }
}

QCoro::Task<> KvoBackendClient::runRefresh() {
    if (!m_session) {
        throw accountNotSignedIn();
    }
    // Noted before the request and compared before the answer is used, so neither new tokens nor a
    // refusal can touch a session that began meanwhile.
    const quint64 generation = m_sessionGeneration;
    KvoJson body = KvoJson::object();
    body["refresh_token"] = kvoToUtf8(m_session->refreshToken());
    // Built before the co_await: GCC 12 mishandles a braced list inside one.
    const KvoQueryItems query{{QStringLiteral("grant_type"), QStringLiteral("refresh_token")}};
    const KvoHttpResponse response =
        co_await call("POST", QStringLiteral("/auth/v1/token"), query, std::move(body), {});
    if (generation != m_sessionGeneration) {
        // Signed out or in again meanwhile: this answer belongs to a session that is gone.
        co_return;
    }
    if (accountCallSucceeded(response)) {
        installSession(sessionFromAnswer(response));
        Q_EMIT authEvent(KvoAuthEvent::tokenRefreshed);
        co_return;
    }
    if (accountRefreshRefused(response)) {
        // Listeners learn of the end through the event, and the waiting caller through the
        // exception thrown below.
        clearSession();
        Q_EMIT authEvent(KvoAuthEvent::signedOut);
    }
    throw kvoAccountAuthError(response);
}

// onTick does not await this task, so an exception would reach nobody; it ends in the log instead.
QCoro::Task<> KvoBackendClient::refreshInBackground() {
    try {
        co_await refreshSession();
    } catch (const std::exception& error) {
        qWarning("Korvanto: Account-Sitzung konnte nicht erneuert werden: %s", error.what());
    } catch (...) {
        qWarning("Korvanto: Account-Sitzung konnte nicht erneuert werden: unbekannter Fehler");
    }
}

void KvoBackendClient::onTick() {
    // Without the running check, each tick during a slow refresh would add another waiter and
    // another warning. A failed refresh is tried again at a later tick, as long as the session is
    // still there.
    if (needsRefresh() && !m_refreshRunning) {
        refreshInBackground();
    }
}
