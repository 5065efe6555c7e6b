// The delivery of the outbox to the peers: debounce, send passes, answers, backoff and retries.
#include "kvo_pellar_answer.h"
#include "kvo_pellar_batches.h"
#include "kvo_pellar_event.h"
#include "kvo_pellar_peer_base.h"
#include "kvo_pellar_retry.h"
#include "kvo_pellar_sync.h"
#include "util/kvo_http_client.h"
#include "util/kvo_lenient.h"

#include <algorithm>

// Restarts the debounce: the pending timer is dropped and _pellarSendWaits gives the next wait. It
// is fed the monotonic clock, so a change of the system time does not distort the waits.
void KvoPellarSync::_schedulePellarEventSync() {
    _pellarSendTimer.reset();
    if (_pellarPeers.isEmpty() || _pellarOutbox.empty()) {
        _pellarSendWaits.end();
        return;
    }
    startSendTimer(_pellarSendWaits.nextWaitMs(m_clock.monotonicMicros()));
}

// One send pass: serves the addresses one after another, drops the events that are fully
// acknowledged, saves, sets the status and plans a retry for what is left.
QCoro::Task<> KvoPellarSync::_sendPellarEvents() {
    // A call during a running pass returns at once. Events still in the outbox when that pass
    // completes get their retry from it.
    if (_pellarSending || _pellarOutbox.empty() || _pellarPeers.isEmpty()) {
        co_return;
    }
    const std::shared_ptr<bool> alive = m_alive;
    _pellarSending = true;
    try {
        if (m_host.pellarMounted()) {
            setStatus(QStringLiteral("Synchronisiere..."));
        }
        bool anySucceeded = false;
        bool anyFailed = false;
        // A list of its own, because the peers can change while the loop waits for an answer.
        const QStringList addresses = _pellarPeers.values();
        for (const QString& address : addresses) {
            const AddressOutcome outcome = co_await sendToAddress(address);
            if (!*alive) {
                co_return;
            }
            // A skipped address, for example one still in its backoff, reports neither success nor
            // failure and leaves both flags alone.
            anySucceeded = anySucceeded || outcome.succeeded;
            anyFailed = anyFailed || outcome.failed;
        }
        // Done after all addresses, so an event that the first of two recipients acknowledged
        // stays for the second.
        _pellarOutbox.eraseIfOwned([this](KvoJson& event) { return _pellarEventFullyAcknowledged(event); });
        co_await m_host.pellarSaveLocalState();
        if (!*alive) {
            co_return;
        }
        if (m_host.pellarMounted()) {
            if (anySucceeded) {
                _pellarLastSyncAt = m_clock.nowMillis();
            }
            // Events left over without a failure, for instance because their address was skipped,
            // show as "Warteschlange".
            setStatus(_pellarOutbox.empty() ? QStringLiteral("Synchron")
                      : anyFailed           ? QStringLiteral("Teilweise erreichbar")
                                            : QStringLiteral("Warteschlange"));
        }
        if (!_pellarOutbox.empty()) {
            _schedulePellarEventRetry();
        }
    } catch (...) {
        // Without this reset a failed pass would block all later ones at the guard above.
        if (*alive) {
            _pellarSending = false;
        }
        throw;
    }
    _pellarSending = false;
}

// Sends the pending events of one address in parts and stops at the first part that fails. Both
// outcome flags false means nothing was posted: the address does not normalise, its retry time is
// not reached, nothing is pending, or the object is gone.
QCoro::Task<KvoPellarSync::AddressOutcome> KvoPellarSync::sendToAddress(QString address) {
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<QUrl> base = kvoNormalizePellarPeerBase(address);
    if (!base) {
        co_return AddressOutcome{};
    }
    if (const std::int64_t* retryAt = _pellarNextRetryAt.find(address);
        retryAt && *retryAt > m_clock.nowMicros()) {
        co_return AddressOutcome{};
    }
    // Acknowledgements are stored by server id, so an address without one is asked for it before
    // its events are chosen.
    if (_pellarServerIdForAddress(address).isEmpty()) {
        try {
            const KvoJson state = co_await _fetchPellarPeerState(*base);
            if (!*alive) {
                co_return AddressOutcome{};
            }
            // An id that a connected peer still answers as elsewhere is not taken.
            if (const QString serverId = kvoReadText(kvoField(state, "pellarServerId")).trimmed();
                !serverId.isEmpty() && serverId != _pellarServerId) {
                notePellarPeerAnswer(serverId, address);
            }
        } catch (const std::exception&) {
            // Without an id the address goes on; its events wait for it.
        }
        if (!*alive) {
            co_return AddressOutcome{};
        }
    }
    std::vector<KvoJson> batch;
    // Read once, so that all events of the batch are held against the same time.
    const double now = _nowMarker();
    for (std::size_t i = 0; i < _pellarOutbox.size(); ++i) {
        // Brings the record's recipients up to date in place as well.
        KvoJson& event = _pellarOutbox[i];
        if (_pellarEventPendingForAddress(event, address)) {
            batch.push_back(kvoPellarEventWithinLead(kvoPellarWireEvent(event), now));
        }
    }
    if (batch.empty()) {
        co_return AddressOutcome{};
    }
    for (std::vector<KvoJson>& part :
         kvoSplitPellarBatch(std::move(batch), kvoPellarBatchMaxEvents, kvoPellarBatchMaxBytes)) {
        QString failure;
        try {
            co_await postBatch(*base, address, part);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        if (!*alive) {
            co_return AddressOutcome{};
        }
        // The error text is carried out of the handler so that `alive` is checked before backOff
        // touches members. Testing isNull instead of isEmpty keeps an exception with an empty text
        // a failure.
        if (!failure.isNull()) {
            // Parts sent before this one keep their acknowledgements; only the failed part is
            // journaled, and the parts after it wait for the next pass.
            backOff(address, part, failure);
            co_return AddressOutcome{.succeeded = false, .failed = true};
        }
        // One successful part clears the backoff, so the next failure counts as the first again.
        _pellarFailureCounts.remove(address);
        _pellarNextRetryAt.remove(address);
    }
    co_return AddressOutcome{.succeeded = true, .failed = false};
}

// Posts one part and records who acknowledged what. The parameters are taken by value because the
// coroutine still needs them after it has been suspended. Exceptions are left to sendToAddress,
// which turns them into a backoff.
QCoro::Task<> KvoPellarSync::postBatch(QUrl base, QString address, std::vector<KvoJson> wireEvents) {
    const std::shared_ptr<bool> alive = m_alive;
    KvoJson events = KvoJson::array();
    for (const KvoJson& event : wireEvents) {
        events.push_back(event);
    }
    KvoJson body = KvoJson::object();
    body["sourceServerId"] = kvoToUtf8(_pellarServerId);
    body["sourceName"] = kvoToUtf8(m_host.pellarHostName());
    body["events"] = std::move(events);

    KvoHttpRequest request;
    request.method = "POST";
    request.url = kvoPellarPeerUri(base, QStringLiteral("/api/pellar/events"));
    request.headers.append(
        qMakePair(QByteArray("content-type"), QByteArray("application/json; charset=utf-8")));
    request.body = kvoJsonCompact(body);
    request.connectTimeoutMs = 4000;
    request.responseTimeoutMs = 10000;
    // The sum of the two limits above: 4000 + 10000.
    request.totalTimeoutMs = 14000;
    request.maxBodyBytes = kvoPellarReceiptMaxBodyBytes;
    const KvoHttpResponse response = co_await m_http->send(request);
    if (!*alive) {
        co_return;
    }
    const KvoJson answer = kvoPellarJsonAnswer(response);

    const QString receiverId = kvoReadText(kvoField(answer, "serverId")).trimmed();
    QString serverId = _pellarServerIdForAddress(address);
    if (!receiverId.isEmpty()) {
        // An answer under another id than the known one, or one that notePellarPeerAnswer refuses,
        // ends here before any event is marked, so no acknowledgement is booked to the wrong
        // server.
        if ((!serverId.isEmpty() && serverId != receiverId) || !notePellarPeerAnswer(receiverId, address)) {
            throw KvoPellarError(QStringLiteral("Pellar-Server-ID der Antwort stimmt nicht überein."));
        }
        serverId = receiverId;
    }
    QStringList acked;
    // An answer without an "acked" list counts as accepting the whole part, while an empty list
    // acknowledges nothing.
    if (const KvoJson& list = kvoField(answer, "acked"); list.is_array()) {
        acked = kvoPellarTextList(list);
    } else {
        for (const KvoJson& event : wireEvents) {
            acked.append(kvoReadText(kvoField(event, "id")));
        }
    }
    // With no server id there is nothing to book the acknowledgement under, so the events stay
    // pending although the post itself succeeded.
    if (serverId.isEmpty()) {
        co_return;
    }
    const QString host = kvoPellarPeerHost(address);
    // Matched by event id, not by position, because the outbox may have changed during the
    // request. The lookup reads through const access, and a record is opened for writing only when
    // it is acknowledged.
    for (std::size_t i = 0; i < _pellarOutbox.size(); ++i) {
        if (acked.contains(kvoReadText(kvoField(std::as_const(_pellarOutbox)[i], "id")))) {
            KvoJson& event = _pellarOutbox[i];
            kvoAddPellarAcknowledgement(event, serverId);
            _appendPellarJournal(QStringLiteral("acknowledged"), event, QStringLiteral("out"), host);
        }
    }
}

// Counts the failure, sets the time before which sendToAddress skips this address, and writes the
// log line and a journal entry per event of the part.
void KvoPellarSync::backOff(const QString& address, const std::vector<KvoJson>& wireEvents,
                            const QString& error) {
    const int* known = _pellarFailureCounts.find(address);
    const int failures = (known ? *known : 0) + 1;
    _pellarFailureCounts.insertOrAssign(address, failures);
    const int delaySeconds = pellarRetryDelayForFailures(failures);
    // Widened before multiplying, since more than 2147 seconds in microseconds would not fit into
    // 32 bits. A delay of 30 seconds adds 30,000,000.
    _pellarNextRetryAt.insertOrAssign(address, m_clock.nowMicros() + std::int64_t{delaySeconds} * 1'000'000);
    const QString host = kvoPellarPeerHost(address);
    m_host.pellarAppendLog(QStringLiteral("Pellar-Events zu %1 fehlgeschlagen; neuer Versuch in %2 s: %3")
                               .arg(host)
                               .arg(delaySeconds)
                               .arg(error));
    for (const KvoJson& event : wireEvents) {
        _appendPellarJournal(QStringLiteral("failed"), event, QStringLiteral("out"), host, error);
    }
}

// Sets one timer for all addresses, at the earliest time at which one with pending events is due.
// Addresses with nothing pending do not count.
void KvoPellarSync::_schedulePellarEventRetry() {
    _pellarSendTimer.reset();
    _pellarSendWaits.end();
    if (_pellarOutbox.empty() || _pellarPeers.isEmpty()) {
        return;
    }
    const std::int64_t now = m_clock.nowMicros();
    std::optional<std::int64_t> earliest;
    for (const QString& address : _pellarPeers.values()) {
        bool pending = false;
        // The search ends at the first pending event, as one is enough to make the address count.
        for (std::size_t i = 0; i < _pellarOutbox.size() && !pending; ++i) {
            pending = _pellarEventPendingForAddress(_pellarOutbox[i], address);
        }
        if (!pending) {
            continue;
        }
        const std::int64_t* retryAt = _pellarNextRetryAt.find(address);
        // An address without a backoff is due 12 seconds from now. If another one waits 30
        // seconds, the timer is set to 12.
        const std::int64_t candidate = retryAt ? *retryAt : now + 12'000'000;
        if (!earliest || candidate < *earliest) {
            earliest = candidate;
        }
    }
    if (!earliest) {
        return;
    }
    const std::int64_t untilMs = (*earliest - now) / 1000;
    // A time already past still waits one second: due 5 seconds ago gives -5000 and becomes 1000.
    // The upper bound keeps the cast to int within range.
    startSendTimer(untilMs <= 1000 ? 1000 : static_cast<int>(std::min<std::int64_t>(untilMs, INT32_MAX)));
}
