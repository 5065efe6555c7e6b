// The host's poll of its own server. Building a state document does the host's housekeeping
// (played marks of extra tracks, the online count of remotes), so the poll keeps these current
// even when no remote asks.
#include "kvo_host_server.h"
#include "kvo_self_poll.h"
#include "model/kvo_model_readers.h"

#include "util/kvo_http_client.h"
#include "util/kvo_json_parse_job.h"
#include "util/kvo_lenient.h"

#include <QPointer>

#include <qcorosignal.h>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace {

// The state document of a large library takes tens of milliseconds to parse: from this size on it
// is parsed on a worker, so the poll, which comes every few hundred milliseconds, never holds the
// event loop that long. Smaller answers are parsed at once, which costs less than the hand-over.
constexpr qsizetype ownServerParseOnWorkerBytes = 256 * 1024;

// The body of a read of the own server, or the failure's text.
struct OwnServerRead {
    std::optional<KvoJson> document;
    QString failure;
};

QCoro::Task<OwnServerRead> readOwnServer(KvoHttpClient* client, QList<QPointer<KvoJsonParseJob>>* parses,
                                         QUrl url, int responseTimeoutMs, QString invalidText) {
    KvoHttpRequest request;
    request.url = std::move(url);
    request.connectTimeoutMs = 2000;
    request.responseTimeoutMs = responseTimeoutMs;
    request.totalTimeoutMs = request.connectTimeoutMs + responseTimeoutMs;
    const KvoHttpResponse response = co_await client->send(request);
    OwnServerRead read;
    if (!response.ok()) {
        read.failure = response.errorMessage.isEmpty() ? response.errorCode : response.errorMessage;
        co_return read;
    }
    if (response.status < 200 || response.status > 299) {
        read.failure = QStringLiteral("Status ") + QString::number(response.status);
        co_return read;
    }
    std::optional<KvoJson> document;
    if (response.body.size() < ownServerParseOnWorkerBytes) {
        document = kvoParseUtf8Json(response.body);
    } else {
        // The server's disposal ends the job (no result) as it ends the requests under way.
        const auto parse = std::make_unique<KvoJsonParseJob>(response.body);
        parses->removeAll(nullptr);
        parses->append(parse.get());
        co_await qCoro(parse.get(), &KvoJsonParseJob::finished);
        if (parse->aborted()) {
            read.failure = QStringLiteral("Abgebrochen");
            co_return read;
        }
        document = parse->takeResult();
    }
    if (!document || (!invalidText.isEmpty() && !document->is_object())) {
        read.failure = invalidText.isEmpty() ? QStringLiteral("Ungueltige Antwort") : invalidText;
        co_return read;
    }
    read.document = std::move(document);
    co_return read;
}

} // namespace

KvoHttpClient& KvoHostServer::_ownServerHttpClient() {
    if (!m_ownServerClient) {
        m_ownServerClient = std::make_unique<KvoHttpClient>(m_clock);
    }
    return *m_ownServerClient;
}

void KvoHostServer::_startStatePolling() {
    _scheduleServerPoll(0);
}

void KvoHostServer::_scheduleServerPoll(int delayMs) {
    m_serverPollTimer.reset();
    if (!_serverRuns()) {
        return;
    }
    m_serverPollTimer = m_clock.createTimer();
    m_serverPollTimer->setSingleShot(true);
    connect(m_serverPollTimer.get(), &KvoTimer::timeout, this, [this] {
        m_host->hostStartUnawaited(_pollServerState(), QStringLiteral("Server-Abfrage fehlgeschlagen: "));
    });
    m_serverPollTimer->start(delayMs);
}

QCoro::Task<> KvoHostServer::_pollServerState() {
    if (!_serverRuns() || m_serverStatePollRunning) {
        co_return;
    }
    QPointer<KvoHostServer> self(this);
    m_serverStatePollRunning = true;
    std::exception_ptr failure;
    try {
        co_await _pollRemoteCommands();
        if (self && m_host->hostMounted()) {
            co_await _loadServerState(true);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    m_serverStatePollRunning = false;
    if (m_host->hostMounted() && _serverRuns()) {
        _scheduleServerPoll(_nextServerPollDelay());
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

int KvoHostServer::_nextServerPollDelay() const {
    return kvoNextServerPollDelayMs({.nowMicros = m_clock.nowMicros(),
                                     .lastHostInteractionMicros = m_host->hostLastInteractionMicros(),
                                     .lastPlaybackActivityMicros = m_host->hostLastPlaybackActivityMicros(),
                                     .somethingPlays = m_host->hostSomethingPlays()});
}

QCoro::Task<> KvoHostServer::_pollRemoteCommands() {
    if (!_serverRuns() || m_remoteCommandPollRunning) {
        co_return;
    }
    QPointer<KvoHostServer> self(this);
    m_remoteCommandPollRunning = true;
    const QUrl url(_ownServerUrl(QStringLiteral("/api/poll?t=") + QString::number(m_clock.nowMillis())));
    const OwnServerRead read =
        co_await readOwnServer(&_ownServerHttpClient(), &m_ownServerParses, url, 3000, QString());
    if (!self) {
        co_return;
    }
    m_remoteCommandPollRunning = false;
    if (!m_host->hostMounted()) {
        co_return; // ended by the disposal
    }
    if (!read.document) {
        m_host->hostAppendLog(QStringLiteral("Remote-Befehle konnten nicht gelesen werden: ") + read.failure);
    }
}

QCoro::Task<> KvoHostServer::_loadServerState(bool polling) {
    QPointer<KvoHostServer> self(this);
    QString path = QStringLiteral("/api/state?t=") + QString::number(m_clock.nowMillis());
    if (m_serverTs && *m_serverTs > 0) {
        path += QStringLiteral("&last_ts=") + kvoReadText(KvoJson(*m_serverTs));
    }
    OwnServerRead read =
        co_await readOwnServer(&_ownServerHttpClient(), &m_ownServerParses, QUrl(_ownServerUrl(path)), 4000,
                               QStringLiteral("Ungueltige /api/state Antwort"));
    if (!self || !m_host->hostMounted()) {
        co_return;
    }
    if (!read.document) {
        if (!polling) {
            m_host->hostAppendLog(QStringLiteral("Server-State konnte nicht geladen werden: ") +
                                  read.failure);
        }
        co_return;
    }
    const std::optional<double> serverTs = kvoReadMarkerValue(kvoField(*read.document, "server_ts"));
    const std::optional<double> teamsTs = kvoReadMarkerValue(kvoField(*read.document, "teams_ts"));
    // The reply was built before any change the host made while it was on its way; such a
    // document never goes over the newer state.
    if (!kvoServerStateMayApply(serverTs, teamsTs, m_serverTs, m_teamsTs, polling)) {
        co_return;
    }
    m_serverTs = serverTs;
    m_teamsTs = teamsTs;
    // The outbox, the deferred events and the seen ids are this host's own: its document can only
    // hold an older copy of them, and taking it would lose what was queued or deferred meanwhile.
    KvoJson document = std::move(*read.document);
    for (const char* ownKey : {"pellarOutbox", "pellarDeferredEvents", "pellarSeenEventIds"}) {
        document.erase(ownKey);
    }
    m_host->hostApplyStateData(document, QStringLiteral("Server"));
}
