// Pellar's LAN discovery: candidates, probe, the sweep, and the pairing question for found hosts.
#include "kvo_pellar_discovery.h"

#include "kvo_pellar_answer.h"
#include "kvo_pellar_candidates.h"
#include "kvo_pellar_peer_base.h"
#include "kvo_pellar_sync.h"
#include "server/kvo_display_name.h"
#include "server/kvo_lan_address.h"
#include "util/kvo_http_client.h"
#include "util/kvo_lenient.h"
#include "util/kvo_network_env.h"

#include <QUrlQuery>

namespace {

// One sweep a minute, eight addresses at a time. A pass of 20 addresses runs as batches of 8, 8
// and 4 with two pauses, so it spends 80 ms waiting between batches.
constexpr int kvoPellarDiscoveryPeriodMs = 60000;
constexpr int kvoPellarDiscoveryBatch = 8;
constexpr int kvoPellarDiscoveryPauseMs = 40;
// Before the addresses without an answer are probed again: a moment for a busy host to catch up.
constexpr int kvoPellarDiscoveryRetryPauseMs = 1000;

} // namespace

// This text is the key for the peer set and the address maps, so a host must be looked up by this
// form and not by the raw URL.
QString KvoPellarCandidate::address() const {
    return kvoPellarPeerBaseText(uri);
}

std::optional<KvoPellarCandidate> kvoPellarCandidateFromState(const QUrl& uri, const KvoJson& state,
                                                              const QString& ownServerId) {
    if (!state.is_object() || kvoReadText(kvoField(state, "serverKind")) != QLatin1String("sarn-native") ||
        !kvoField(state, "teams").is_array()) {
        return std::nullopt;
    }
    // A host that sends no id still passes. It can be offered for pairing, but
    // shouldAutoConnectPellarPeer turns it down because nothing identifies it the next time.
    const QString serverId = kvoReadText(kvoField(state, "pellarServerId"));
    if (!serverId.isEmpty() && serverId == ownServerId) {
        return std::nullopt;
    }
    const QString name = kvoSanitizedHostName(kvoReadText(kvoField(state, "hostName")));
    return KvoPellarCandidate{uri, name.isEmpty() ? uri.host() : name, serverId};
}

// An empty id is refused before the lookup, so an empty entry in the list could not connect every
// host without an id.
bool shouldAutoConnectPellarPeer(const KvoPellarCandidate& candidate, const KvoOrderedSet& autoConnectIds) {
    const QString id = candidate.pellarServerId.trimmed();
    return !id.isEmpty() && autoConnectIds.contains(id);
}

// ---- The sweep, as part of KvoPellarSync ----

void KvoPellarSync::_startPellarDiscovery() {
    // Dropping the old timer first means that a repeated call leaves one timer running at most,
    // also when the sweep is then put off until the start has finished.
    _pellarDiscoveryTimer.reset();
    // During the start the loop would read the answers only after the probes' time-outs, and a
    // host found at once would wait a whole period; the first sweep follows the start instead.
    m_discoveryAwaitsStartup = !m_host.pellarStartupDone();
    if (m_discoveryAwaitsStartup) {
        return;
    }
    // The first sweep runs at once because the timer's first tick comes a full period later. A
    // tick that falls into a running sweep does nothing, as _discoverPellarPeer returns while its
    // flag is set.
    startUnawaited(_discoverPellarPeer(), QStringLiteral("Pellar-Suche fehlgeschlagen: "));
    _pellarDiscoveryTimer = m_clock.createTimer();
    connect(_pellarDiscoveryTimer.get(), &KvoTimer::timeout, this, [this]() {
        startUnawaited(_discoverPellarPeer(), QStringLiteral("Pellar-Suche fehlgeschlagen: "));
    });
    _pellarDiscoveryTimer->start(kvoPellarDiscoveryPeriodMs);
}

// Does something only if a start of the discovery was put off. _startPellarDiscovery sets the flag
// anew, so if the host still reports an unfinished start the wait simply continues.
void KvoPellarSync::_pellarStartupFinished() {
    if (m_discoveryAwaitsStartup) {
        _startPellarDiscovery();
    }
}

// Failures end in the returned probe and not in an exception, so one bad address cannot break off
// the batch that awaits it. The own server is sorted out here too, by its id.
QCoro::Task<KvoPellarProbe> KvoPellarSync::_probePellarAddress(QUrl uri) {
    QUrl url = kvoPellarPeerUri(uri, QStringLiteral("/api/state"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("pellarDiscovery"), QStringLiteral("1"));
    // The time makes the URL differ from sweep to sweep, so an answer cached for an earlier one
    // does not match.
    query.addQueryItem(QStringLiteral("t"), QString::number(m_clock.nowMillis()));
    url.setQuery(query);
    KvoHttpRequest request;
    request.url = url;
    // The connect and response limits add up to the total of 1000 ms. As a batch's probes run side
    // by side, eight silent addresses cost about one second together and not eight.
    request.connectTimeoutMs = 350;
    request.responseTimeoutMs = 650;
    // A device that answers the head and then dribbles would hold up the whole sweep.
    request.totalTimeoutMs = 1000;
    request.maxBodyBytes = kvoPellarProbeMaxBodyBytes;
    // The shared flag lives in the coroutine's frame, so it can still be read when this object is
    // gone. It must be checked after each wait before a member is touched.
    const std::shared_ptr<bool> alive = m_alive;
    KvoPellarProbe probe;
    try {
        const KvoHttpResponse response = co_await m_http->send(request);
        if (!*alive) {
            co_return probe;
        }
        // Set before the body is parsed: if parsing throws, the address still counts as answered
        // and is not probed again in the second pass. A response that is not ok() counts as
        // unanswered.
        probe.answered = response.ok();
        if (probe.answered) {
            probe.candidate = kvoPellarCandidateFromState(uri, kvoPellarJsonAnswer(response), _pellarServerId);
        }
    } catch (...) {
        // Only the local probe is touched here, because the exception may arrive after this object
        // has ended.
        probe.candidate.reset();
    }
    co_return probe;
}

// For callers that need just the host: whether the address answered without being a candidate is
// lost here.
QCoro::Task<std::optional<KvoPellarCandidate>> KvoPellarSync::_probePellarCandidate(QUrl uri) {
    QCoro::Task<KvoPellarProbe> probing = _probePellarAddress(std::move(uri));
    const KvoPellarProbe probe = co_await probing;
    co_return probe.candidate;
}

// Decides whether the second pass is worth its time. An id counts as missing when it has no known
// address or when that address is no longer a peer; with an empty list the answer is false and the
// sweep ends after one pass.
bool KvoPellarSync::_listedPellarPeerMissing() const {
    for (const QString& id : _pellarAutoConnectServerIds.values()) {
        const QString* address = _pellarPeerAddressByServerId.find(id);
        if (!address || !_pellarPeers.contains(*address)) {
            return true;
        }
    }
    return false;
}

// Tells whether another connected address currently holds this id. If S is mapped to peer A and A
// answered within the window, S reported from B gives true. It gives false if B is the home of S,
// if A is no longer a peer, or if A has been silent for longer than the window.
bool KvoPellarSync::_pellarIdAnsweringElsewhere(const QString& serverId, const QString& address) const {
    const QString id = serverId.trimmed();
    const QString* mapped = _pellarPeerAddressByServerId.find(id);
    if (!mapped || *mapped == address || !_pellarPeers.contains(*mapped)) {
        return false;
    }
    if (const QString* home = _pellarHomeAddressById.find(id); home && *home == address) {
        return false;
    }
    // Monotonic time keeps the window right when the wall clock is set. The window is in
    // milliseconds and the clock in microseconds, hence the factor 1000.
    const std::int64_t* answered = _pellarLastAnswerAt.find(*mapped);
    return answered && m_clock.monotonicMicros() - *answered < kvoPellarPeerAnsweringWindowMs * 1000;
}

// Records that the address answered as this id, or returns false and changes nothing when another
// peer holds the id. The id is used as a key just as given, so callers pass it trimmed, as
// _connectDiscoveredPellarPeer does.
bool KvoPellarSync::notePellarPeerAnswer(const QString& serverId, const QString& address) {
    if (_pellarIdAnsweringElsewhere(serverId, address)) {
        return false;
    }
    const std::int64_t now = m_clock.monotonicMicros();
    const QString* home = _pellarHomeAddressById.find(serverId);
    const QString* mapped = _pellarPeerAddressByServerId.find(serverId);
    // The home address has precedence: when it answers again, the peer that held the id in the
    // meantime is removed with its counters and times, and the active address moves to the home if
    // it pointed there.
    if (home && *home == address && mapped && *mapped != address && _pellarPeers.contains(*mapped)) {
        // Whoever answered as the id meanwhile is not that host, or no longer at that address.
        const QString taken = *mapped;
        _pellarPeers.remove(taken);
        _pellarFailureCounts.remove(taken);
        _pellarNextRetryAt.remove(taken);
        _pellarLastAnswerAt.remove(taken);
        _pellarAnsweringSince.remove(taken);
        if (_pellarPeerAddress == taken) {
            _pellarPeerAddress = address;
        }
        m_host.pellarAppendLog(
            QStringLiteral("Pellar: ") + taken +
            QStringLiteral(" hatte die Server-ID des Partners übernommen, der wieder unter ") + address +
            QStringLiteral(" antwortet; getrennt."));
    }
    const std::int64_t* last = _pellarLastAnswerAt.find(address);
    const std::int64_t* since = _pellarAnsweringSince.find(address);
    // An unbroken run of answers keeps its start; a gap longer than the window starts a new run
    // now. This has to be worked out before the last answer time is overwritten below, or every
    // gap would look like zero.
    const std::int64_t answeringSince =
        last && since && now - *last <= kvoPellarPeerAnsweringWindowMs * 1000 ? *since : now;
    _pellarAnsweringSince.insertOrAssign(address, answeringSince);
    // The first address seen for an id becomes its home at once. A different one takes over only
    // after answering without a long gap for kvoPellarPeerHomeAfterMs, so a short stay elsewhere
    // does not move the home.
    if (!_pellarHomeAddressById.contains(serverId) ||
        now - answeringSince >= kvoPellarPeerHomeAfterMs * 1000) {
        _pellarHomeAddressById.insertOrAssign(serverId, address);
    }
    _pellarPeerAddressByServerId.insertOrAssign(serverId, address);
    _pellarLastAnswerAt.insertOrAssign(address, now);
    return true;
}

// Makes a found host a peer for both the automatic and the confirmed path. Returns false, with a
// log line, when its id is held by another peer that still answers. A host without an id skips the
// id checks and is known by its address alone.
bool KvoPellarSync::_connectDiscoveredPellarPeer(const KvoPellarCandidate& candidate, bool automatic) {
    const QString address = candidate.address();
    const QString serverId = candidate.pellarServerId.trimmed();
    if (!serverId.isEmpty()) {
        const QString* previous = _pellarPeerAddressByServerId.find(serverId);
        // Copied before notePellarPeerAnswer, which maps the id to the new address; afterwards the
        // old one could be neither logged nor removed.
        const QString old = previous ? *previous : QString();
        if (!notePellarPeerAnswer(serverId, address)) {
            m_host.pellarAppendLog(
                QStringLiteral("Pellar: ") + candidate.hostName + QStringLiteral(" (") + address +
                QStringLiteral(") meldet die Server-ID eines verbundenen Partners, der unter ") + old +
                QStringLiteral(" antwortet; nicht verbunden."));
            return false;
        }
        // The host has moved, for example after getting a new IP address. Without this it would
        // stay in the peer set twice, once under an address that no longer answers.
        if (!old.isEmpty() && old != address) {
            _pellarPeers.remove(old);
            _pellarFailureCounts.remove(old);
            _pellarNextRetryAt.remove(old);
            _pellarLastAnswerAt.remove(old);
        }
    }
    _pellarPeers.insert(address);
    _pellarPeerAddress = address;
    setStatus(QStringLiteral("Bereit"));
    m_host.pellarAppendLog((automatic ? QStringLiteral("Pellar: Automatisch mit ")
                                      : QStringLiteral("Pellar: Für diese Sitzung mit ")) +
                           candidate.hostName + QStringLiteral(" verbunden: ") + address);
    return true;
}

// Runs one sweep: collect addresses, probe them in batches, connect listed hosts, ask about new
// ones, then start a sync with each host connected. Sweeps do not overlap, and without an own
// server id none runs, since the own server could not be told from others.
QCoro::Task<> KvoPellarSync::_discoverPellarPeer() {
    if (_pellarDiscoveryRunning || _pellarServerId.trimmed().isEmpty()) {
        co_return;
    }
    // The search may show its status only while no peer is active or the active one is
    // unreachable; otherwise each sweep would overwrite a working connection's status.
    const auto searchingShown = [this]() {
        return m_host.pellarMounted() &&
               (_pellarPeerAddress.trimmed().isEmpty() || _pellarStatus == QLatin1String("Nicht erreichbar"));
    };
    if (m_host.pellarPlaybackBusy()) {
        if (searchingShown()) {
            setStatus(QStringLiteral("Suche pausiert"));
        }
        co_return;
    }
    const std::shared_ptr<bool> alive = m_alive;
    // From here on each early exit has to clear the flag, or no later sweep would run. The exits
    // after a failed alive check leave it, because the object that holds it no longer exists.
    _pellarDiscoveryRunning = true;
    QStringList connected;
    try {
        const QList<QUrl> candidates = _pellarDiscoveryCandidates();
        ++m_discoverySweeps;
        m_lastDiscoveryCandidates = candidates.size();
        if (candidates.isEmpty()) {
            _pellarDiscoveryRunning = false;
            co_return;
        }
        if (searchingShown()) {
            setStatus(QStringLiteral("Suche..."));
        }
        // The first pass probes every candidate; while a listed host is still missing after it, a
        // second pass probes once more the addresses that gave no answer.
        QList<QUrl> pass = candidates;
        // With 20 candidates of which 17 give no answer, round 0 probes 20 and round 1 at most
        // those 17.
        for (int round = 0; round < 2 && !pass.isEmpty(); ++round) {
            if (round == 1) {
                if (!_listedPellarPeerMissing()) {
                    break;
                }
                co_await m_clock.delay(kvoPellarDiscoveryRetryPauseMs, *this);
                if (!*alive) {
                    co_return;
                }
            }
            QList<QUrl> unanswered;
            for (qsizetype first = 0; first < pass.size(); first += kvoPellarDiscoveryBatch) {
                // Checked again before each batch, since the page can close or playback can begin
                // during the waits.
                if (!m_host.pellarMounted()) {
                    _pellarDiscoveryRunning = false;
                    co_return;
                }
                if (m_host.pellarPlaybackBusy()) {
                    if (searchingShown()) {
                        setStatus(QStringLiteral("Suche pausiert"));
                    }
                    _pellarDiscoveryRunning = false;
                    co_return;
                }
                // The batch's probes run side by side (tasks start at once); then their answers in
                // order.
                const QList<QUrl> batch = pass.mid(first, kvoPellarDiscoveryBatch);
                std::vector<QCoro::Task<KvoPellarProbe>> probes;
                for (const QUrl& uri : batch) {
                    probes.push_back(_probePellarAddress(uri));
                }
                // Awaited in candidate order whatever order the answers come in, so when two
                // addresses claim the same id the earlier candidate is handled first.
                for (qsizetype index = 0; index < batch.size(); ++index) {
                    const KvoPellarProbe probe = co_await std::move(probes[static_cast<std::size_t>(index)]);
                    if (!*alive) {
                        co_return;
                    }
                    if (!probe.answered) {
                        unanswered.append(batch[index]);
                    }
                    const std::optional<KvoPellarCandidate>& found = probe.candidate;
                    if (!found || _pellarPeers.contains(found->address())) {
                        continue;
                    }
                    if (shouldAutoConnectPellarPeer(*found, _pellarAutoConnectServerIds)) {
                        // If this returns false, the id is held by a peer that still answers. The
                        // host is then passed over without a question.
                        if (_connectDiscoveredPellarPeer(*found, true)) {
                            connected.append(found->address());
                        }
                    } else if (_pellarIdAnsweringElsewhere(found->pellarServerId, found->address())) {
                        // Not asked: that id is a connected peer that answers where it is.
                        continue;
                    } else if (!_pellarPairingAsked.contains(
                                   pellarPairingSessionKey(found->pellarServerId, found->address()))) {
                        // The sweep waits while the question is open.
                        const bool accepted = co_await _confirmDiscoveredPellarPeer(*found);
                        if (!*alive) {
                            co_return;
                        }
                        if (accepted) {
                            connected.append(found->address());
                        }
                    }
                }
                // No pause follows the last batch.
                if (first + kvoPellarDiscoveryBatch < pass.size()) {
                    co_await m_clock.delay(kvoPellarDiscoveryPauseMs, *this);
                    if (!*alive) {
                        co_return;
                    }
                }
            }
            pass = unanswered;
        }
        // Also reached when nothing new was found: peers from earlier sweeps get an active address
        // if there is none, and the event sync is scheduled.
        if (!_pellarPeers.isEmpty()) {
            if (_pellarPeerAddress.trimmed().isEmpty()) {
                _pellarPeerAddress = _pellarPeers.values().first();
            }
            _schedulePellarEventSync();
        }
        if (m_host.pellarMounted() && _pellarPeerAddress.trimmed().isEmpty()) {
            setStatus(QStringLiteral("Nicht verbunden"));
        }
    } catch (const std::exception& error) {
        if (*alive) {
            m_host.pellarAppendLog(QStringLiteral("Pellar-Suche fehlgeschlagen: ") +
                                   QString::fromUtf8(error.what()));
        }
    } catch (...) {
        if (*alive) {
            m_host.pellarAppendLog(QStringLiteral("Pellar-Suche fehlgeschlagen: unbekannter Fehler"));
        }
    }
    // A wait ended by this object's end lands here too.
    if (!*alive) {
        co_return;
    }
    _pellarDiscoveryRunning = false;
    // Done after the flag is cleared and also after a caught error, so hosts connected before the
    // failure still get their first sync.
    if (!connected.isEmpty()) {
        _startPellarHeartbeat();
        for (const QString& address : connected) {
            startUnawaited(_runPellarSync(true, address), QStringLiteral("Pellar fehlgeschlagen: "));
        }
    }
}

// Without a candidate source the list is empty and the sweep ends at once. The local address
// detection is handed over as a function, so it runs only if the source calls it.
QList<QUrl> KvoPellarSync::_pellarDiscoveryCandidates() {
    if (!m_discoveryCandidates) {
        return {};
    }
    const auto log = [this](const QString& text) { m_host.pellarAppendLog(text); };
    return m_discoveryCandidates(KvoPellarCandidateInputs{
        .interfaces = m_interfaceAddresses,
        .detectLocalIpAddress = [this, log]() { return kvoDetectLocalIpAddress(m_interfaceAddresses, log); },
        .log = log,
    });
}

// Asks the user about one host and connects it if accepted. The candidate is taken by value
// because this coroutine is suspended while the dialog is open.
QCoro::Task<bool> KvoPellarSync::_confirmDiscoveredPellarPeer(KvoPellarCandidate candidate) {
    // These cases return before the host is marked as asked, so a later sweep can still put the
    // question.
    if (!m_pairingDialogs || !m_host.pellarMounted() || m_host.pellarPlaybackBusy() || _pellarNoticeOpen ||
        _pellarPairingDialogOpen) {
        co_return false;
    }
    const QString address = candidate.address();
    // Marked before the dialog opens, so a refusal or a failed dialog also counts as asked.
    _pellarPairingAsked.insert(pellarPairingSessionKey(candidate.pellarServerId, address));
    _pellarPairingDialogOpen = true;
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<KvoPellarPairingChoice> choice;
    // The exception is held back so that the dialog flag is cleared and the notice scheduled
    // first; a flag left set would block every later question. Rethrown, it ends the sweep with a
    // log line.
    std::exception_ptr failure;
    try {
        choice = co_await m_pairingDialogs->askPellarPairing(candidate.hostName, address,
                                                             !candidate.pellarServerId.trimmed().isEmpty());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) {
        co_return false;
    }
    bool connected = false;
    if (!failure &&
        (choice == KvoPellarPairingChoice::session || choice == KvoPellarPairingChoice::automatic)) {
        const bool automatic = choice == KvoPellarPairingChoice::automatic;
        // Remembered before the page is checked again, so the choice is kept even if the page
        // closed while the dialog was open.
        if (automatic) {
            _rememberPellarAutoConnect(candidate.pellarServerId);
        }
        if (m_host.pellarMounted()) {
            connected = _connectDiscoveredPellarPeer(candidate, automatic);
        }
        // Sets the home at once, without the waiting time notePellarPeerAnswer demands of a new
        // address.
        if (connected && !candidate.pellarServerId.trimmed().isEmpty()) {
            // Where the coach paired the host is its home.
            _pellarHomeAddressById.insertOrAssign(candidate.pellarServerId.trimmed(), address);
        }
    } else if (!failure) {
        m_host.pellarAppendLog(QStringLiteral("Pellar: Verbindung für diese Sitzung abgelehnt: ") + address);
    }
    _pellarPairingDialogOpen = false;
    _schedulePellarNotice();
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return connected;
}
