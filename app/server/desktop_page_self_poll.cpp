// The host's poll of its own server. Building a state document does the host's housekeeping
// (played marks of extra tracks, the online count of remotes), so the poll keeps these current
// even when no remote asks.
#include "kvo_self_poll.h"
#include "main/desktop_page_state.h"
#include "model/kvo_model_readers.h"

#include "util/kvo_http_client.h"
#include "util/kvo_lenient.h"

#include <QPointer>
#include <QStringDecoder>

#include <exception>

namespace {

// The body of a read of the own server, or the failure's text.
struct OwnServerRead {
    std::optional<KvoJson> document;
    QString failure;
};

QCoro::Task<OwnServerRead> readOwnServer(KvoHttpClient* client, QUrl url, int responseTimeoutMs,
                                         QString invalidText) {
    KvoHttpRequest request;
    request.url = std::move(url);
    request.connectTimeoutMs = 2000;
    request.responseTimeoutMs = responseTimeoutMs;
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
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder.decode(response.body);
    const KvoJsonResult parsed = kvoParseJson(text.toUtf8());
    if (decoder.hasError() || !parsed.ok() || (!invalidText.isEmpty() && !parsed.value->is_object())) {
        read.failure = invalidText.isEmpty() ? QStringLiteral("Ungueltige Antwort") : invalidText;
        co_return read;
    }
    read.document = *parsed.value;
    co_return read;
}

} // namespace

KvoHttpClient& KorvantoDesktopPageState::_ownServerHttpClient() {
    if (!_ownServerClient) {
        _ownServerClient = std::make_unique<KvoHttpClient>(m_clock);
    }
    return *_ownServerClient;
}

void KorvantoDesktopPageState::_startStatePolling() {
    _scheduleServerPoll(0);
}

void KorvantoDesktopPageState::_scheduleServerPoll(int delayMs) {
    _serverPollTimer.reset();
    if (!_serverRuns()) {
        return;
    }
    _serverPollTimer = m_clock.createTimer();
    _serverPollTimer->setSingleShot(true);
    connect(_serverPollTimer.get(), &KvoTimer::timeout, this, [this] {
        _startUnawaited(_pollServerState(), QStringLiteral("Server-Abfrage fehlgeschlagen: "));
    });
    _serverPollTimer->start(delayMs);
}

QCoro::Task<> KorvantoDesktopPageState::_pollServerState() {
    if (!_serverRuns() || _serverStatePollRunning) {
        co_return;
    }
    QPointer<KorvantoDesktopPageState> self(this);
    _serverStatePollRunning = true;
    std::exception_ptr failure;
    try {
        co_await _pollRemoteCommands();
        if (self && _mounted) {
            co_await _loadServerState(true);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    _serverStatePollRunning = false;
    if (_mounted && _serverRuns()) {
        _scheduleServerPoll(_nextServerPollDelay());
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

int KorvantoDesktopPageState::_nextServerPollDelay() const {
    return kvoNextServerPollDelayMs(
        {.nowMicros = m_clock.nowMicros(),
         .lastHostInteractionMicros = _lastHostInteraction,
         .lastPlaybackActivityMicros = _lastHostPlaybackActivity,
         .somethingPlays = _mainPlaying || _extraTrackPlaying || _isCzPlaying || _specialPlaying});
}

QCoro::Task<> KorvantoDesktopPageState::_pollRemoteCommands() {
    if (!_serverRuns() || _remoteCommandPollRunning) {
        co_return;
    }
    QPointer<KorvantoDesktopPageState> self(this);
    _remoteCommandPollRunning = true;
    const QUrl url(_ownServerUrl(QStringLiteral("/api/poll?t=") + QString::number(m_clock.nowMillis())));
    const OwnServerRead read = co_await readOwnServer(&_ownServerHttpClient(), url, 3000, QString());
    if (!self) {
        co_return;
    }
    _remoteCommandPollRunning = false;
    if (!_mounted) {
        co_return; // ended by the disposal
    }
    if (!read.document) {
        _appendLog(QStringLiteral("Remote-Befehle konnten nicht gelesen werden: ") + read.failure);
    }
}

QCoro::Task<> KorvantoDesktopPageState::_loadServerState(bool polling) {
    QPointer<KorvantoDesktopPageState> self(this);
    QString path = QStringLiteral("/api/state?t=") + QString::number(m_clock.nowMillis());
    if (_serverTs && *_serverTs > 0) {
        path += QStringLiteral("&last_ts=") + kvoReadText(KvoJson(*_serverTs));
    }
    const OwnServerRead read = co_await readOwnServer(&_ownServerHttpClient(), QUrl(_ownServerUrl(path)),
                                                      4000, QStringLiteral("Ungueltige /api/state Antwort"));
    if (!self || !_mounted) {
        co_return;
    }
    if (!read.document) {
        if (!polling) {
            _appendLog(QStringLiteral("Server-State konnte nicht geladen werden: ") + read.failure);
        }
        co_return;
    }
    const std::optional<double> serverTs = kvoReadMarkerValue(kvoField(*read.document, "server_ts"));
    const std::optional<double> teamsTs = kvoReadMarkerValue(kvoField(*read.document, "teams_ts"));
    // The reply was built before any change the host made while it was on its way; such a
    // document never goes over the newer state.
    if (!kvoServerStateMayApply(serverTs, teamsTs, _serverTs, _teamsTs, polling)) {
        co_return;
    }
    _serverTs = serverTs;
    _teamsTs = teamsTs;
    // The outbox, the deferred events and the seen ids are this host's own: its document can only
    // hold an older copy of them, and taking it would lose what was queued or deferred meanwhile.
    KvoJson document = *read.document;
    for (const char* ownKey : {"pellarOutbox", "pellarDeferredEvents", "pellarSeenEventIds"}) {
        document.erase(ownKey);
    }
    _applyStateData(document, QStringLiteral("Server"));
}
