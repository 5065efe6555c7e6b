// The connection to one host: connect, heartbeat, adaptive polls, teams snapshot, posts and the
// disconnect notice.
#include "kvo_remote_connector.h"

#include "kvo_remote_identity.h"
#include "kvo_remote_mirror.h"
#include "kvo_remote_name_dialogs.h"
#include "kvo_remote_poll_delay.h"
#include "kvo_remote_server_uri.h"
#include "kvo_remote_unawaited.h"
#include "model/kvo_team_cap.h"
#include "store/kvo_preferences.h"
#include "util/kvo_clock.h"
#include "util/kvo_http_client.h"
#include "util/kvo_lenient.h"

#include <QPointer>

#include <exception>
#include <tuple>

namespace {

// What the screens show of the connection. A heartbeat alone changes nothing here unless it pulses
// the status dot: an idle remote's heartbeats notify nothing.
auto remoteConnectionView(const KvoRemoteConnection& c) {
    // make_tuple copies the values, so the view taken before a change stays as it was. A tuple of
    // references would follow the change and compare equal to itself, and no notification would go
    // out.
    return std::make_tuple(c.addressText, c.serverUri, c.remoteId, c.remoteName, c.connectionError,
                           c.connected, c.busy, c.heartbeatPulseKey);
}

} // namespace

KvoRemoteConnector::KvoRemoteConnector(KvoRemoteConnectorHost& host, KvoClock& clock, KvoHttpClient& http,
                                       KvoPreferences& preferences, KvoRemoteNameDialogs& nameDialogs,
                                       QObject* parent)
    : QObject(parent), m_host(host), m_clock(clock), m_http(http), m_preferences(preferences),
      m_nameDialogs(nameDialogs) {}

KvoRemoteConnector::~KvoRemoteConnector() = default;

QString KvoRemoteConnector::serverUrl() const {
    return m_connection.serverUri ? remoteServerUrlText(*m_connection.serverUri) : QString();
}

// Fields outside the view, such as polling or lastServerTs, may be written directly to
// m_connection; whatever the view contains has to go through here or the screens keep the old
// value. Several fields set in one callback give at most one notification, and setting a field to
// the value it already has gives none.
void KvoRemoteConnector::changeConnection(const std::function<void(KvoRemoteConnection&)>& change) {
    const auto before = remoteConnectionView(m_connection);
    change(m_connection);
    if (m_host.connectorMounted() && remoteConnectionView(m_connection) != before) {
        m_host.connectorChanged();
    }
}

void KvoRemoteConnector::_markRemoteInteraction() {
    m_connection.lastInteractionAt = m_clock.nowMillis();
}

QCoro::Task<bool> KvoRemoteConnector::_ensureRemoteName() {
    if (remoteNameUsable(m_connection.remoteName)) {
        co_return true;
    }
    // The question can stay open for as long as the user likes and the connector may be destroyed
    // meanwhile. The guard is tested before any member is touched again.
    QPointer<KvoRemoteConnector> self(this);
    const std::optional<QString> answer = co_await m_nameDialogs.askRemoteName();
    if (!self) {
        co_return false;
    }
    // A dismissed dialog and a name made of blanks both end as an empty string here and count as
    // no name.
    const QString name = answer.value_or(QString()).trimmed();
    if (name.isEmpty()) {
        co_return false;
    }
    // The name is stored before the mounted check, so an answer given while the page goes away is
    // kept on the device although this attempt still ends with false.
    m_preferences.setString(QString::fromLatin1(kvoRemoteNameKey), name);
    if (!m_host.connectorMounted()) {
        co_return false;
    }
    changeConnection([&name](KvoRemoteConnection& c) { c.remoteName = name; });
    co_return true;
}

// ---- Connection ----

QCoro::Task<> KvoRemoteConnector::_connect(QString address, bool silent) {
    Q_UNUSED(silent);
    QPointer<KvoRemoteConnector> self(this);
    try {
        _markRemoteInteraction();
        // The address is checked before the name question, so a mistyped address does not first
        // make the user enter a name. The connection to the present host stays untouched in that
        // case; only the error text changes.
        const std::optional<QUrl> uri = normalizeServerUri(address);
        if (!uri) {
            if (m_host.connectorMounted()) {
                changeConnection([](KvoRemoteConnection& c) {
                    c.connectionError = QString::fromUtf8(invalidAddressText);
                });
            }
            co_return;
        }
        const bool named = co_await _ensureRemoteName();
        if (!self) {
            co_return;
        }
        if (!named) {
            if (m_host.connectorMounted()) {
                changeConnection(
                    [](KvoRemoteConnection& c) { c.connectionError = QString::fromUtf8(missingNameText); });
            }
            co_return;
        }
        // Another host: whatever still runs for the old one is dropped, as a server switch does, so
        // that a late answer of the old host neither lands on nor fails the new connection.
        if (m_connection.serverUri && *m_connection.serverUri != *uri) {
            dropRunningWork();
        }
        // Read after the drop above, which raises the counter. Taken earlier, the number would
        // already be outdated and the checks below would end this very connect. Reconnecting to
        // the same address keeps the generation, so work already running for it stays valid.
        const int generation = m_connection.connectionGeneration;
        const QString text = remoteServerUrlText(*uri);
        m_preferences.setString(QString::fromLatin1(kvoRemoteLastServerUrlKey), text);
        if (!m_host.connectorMounted() || m_connection.connectionGeneration != generation) {
            co_return;
        }
        // serverUri has to be set before the heartbeat and the poll start, since both return at
        // once without it. busy stays true until the poll reports success or failure.
        changeConnection([&uri, &text](KvoRemoteConnection& c) {
            c.serverUri = *uri;
            c.addressText = text;
            c.connectionError.reset();
            c.busy = true;
        });
        _startHeartbeat();
        // If a poll for the same host is already under way, this returns at once and that poll
        // brings the state. A failed poll does not throw either, so the snapshot and the transfer
        // offer below are still tried; the failure shows only in the connection fields.
        co_await _pollState();
        if (!self || !m_host.connectorMounted() || m_connection.connectionGeneration != generation) {
            co_return;
        }
        co_await _fetchTeamsSnapshot();
        // Checked after each wait: a server switch during the request raises the generation, and
        // the offer must not appear for a host that was left.
        if (!self || !m_host.connectorMounted() || m_connection.connectionGeneration != generation) {
            co_return;
        }
        co_await m_host.connectorOfferTransfers();
    } catch (const std::exception& error) {
        qWarning("Korvanto: Verbindung zum Server fehlgeschlagen: %s", error.what());
    } catch (...) {
        qWarning("Korvanto: Verbindung zum Server fehlgeschlagen: unbekannter Fehler");
    }
}

QUrl KvoRemoteConnector::_api(const QString& path, const KvoRemoteQuery& query) const {
    return remoteApiUrl(m_connection.serverUri.value_or(QUrl()), path, query);
}

// Assigning the new timer destroys the previous one, so a repeated connect does not leave two
// timers beating. The first beat is sent by hand because the timer fires only after a full second.
void KvoRemoteConnector::_startHeartbeat() {
    m_heartbeatTimer = m_clock.createTimer();
    m_heartbeatTimer->setSingleShot(false);
    connect(m_heartbeatTimer.get(), &KvoTimer::timeout, this,
            [this] { kvoRemoteStartUnawaited(_sendHeartbeat(), "Heartbeat"); });
    m_heartbeatTimer->start(1000);
    kvoRemoteStartUnawaited(_sendHeartbeat(), "Heartbeat");
}

// One beat at a time: ticks that come while an answer is pending are skipped. With an answer that
// takes 2.5 s, the ticks at 1 s and 2 s send nothing and the one at 3 s sends the next beat.
QCoro::Task<> KvoRemoteConnector::_sendHeartbeat() {
    if (!m_connection.serverUri || m_connection.heartbeatInFlight) {
        co_return;
    }
    QPointer<KvoRemoteConnector> self(this);
    const int generation = m_connection.connectionGeneration;
    m_connection.heartbeatInFlight = true;
    const int status = co_await remoteAnswerStatus(
        m_http, remoteHeartbeatRequest(*m_connection.serverUri, caller(), m_clock.nowMillis()));
    if (!self) {
        co_return;
    }
    // A beat that fails is simply not counted. It neither sets an error nor marks the remote as
    // offline, which is left to the poll.
    if (status >= 200 && status <= 299 && m_host.connectorMounted() &&
        m_connection.connectionGeneration == generation) {
        const bool pulses = remoteHeartbeatPulses(m_clock.nowMillis() - m_connection.lastInteractionAt,
                                                  m_host.connectorHostPlays());
        changeConnection([pulses](KvoRemoteConnection& c) {
            ++c.heartbeatCount;
            if (pulses) {
                ++c.heartbeatPulseKey;
            }
            // Whether the remote is connected is the poll's to say: it reads the state the remote
            // shows, a heartbeat only tells that the host answers.
        });
    }
    // The flag is released only by the generation that set it. After a server switch
    // dropRunningWork has already cleared it, and it may by now belong to a beat for the new host.
    if (m_connection.connectionGeneration == generation) {
        m_connection.heartbeatInFlight = false;
    }
}

// Runs one poll and arms the next. Each way of failing ends as a text in `failure`, which is
// handled once after the try block; an empty text means success or an outdated answer. The polling
// flag keeps a second call from running in parallel.
QCoro::Task<> KvoRemoteConnector::_pollState() {
    if (m_connection.polling || !m_connection.serverUri) {
        co_return;
    }
    QPointer<KvoRemoteConnector> self(this);
    const int generation = m_connection.connectionGeneration;
    m_connection.polling = true;
    // self is tested first and the order matters: the remaining conditions read members, which are
    // gone if the connector was destroyed during the request.
    const auto current = [&self, this, generation] {
        return self && m_host.connectorMounted() && m_connection.connectionGeneration == generation;
    };
    QString failure;
    try {
        const KvoHttpResponse response = co_await m_http.send(remoteStatePollRequest(
            *m_connection.serverUri, caller(), m_clock.nowMillis(), m_connection.lastServerTs));
        if (current()) {
            if (!response.ok()) {
                // An oversized body is reported with the same text as an unreadable document.
                // Other transport failures use their message, or the error code when the message
                // is empty, so that the failure is not mistaken for success below.
                failure = response.errorCode == QLatin1String("body_too_large") ? QStringLiteral("state")
                                                                                : response.errorMessage;
                if (failure.isEmpty()) {
                    failure = response.errorCode;
                }
            } else if (response.status < 200 || response.status > 299) {
                failure = QStringLiteral("HTTP ") + QString::number(response.status);
            } else {
                const KvoJsonResult parsed = kvoParseJson(response.body);
                if (!parsed.ok() || !parsed.value->is_object()) {
                    failure = QStringLiteral("state");
                } else if (kvoTooManyIncomingTeams(kvoField(*parsed.value, "teams"))) {
                    // Mirrored, so many would stall every screen of the remote: refused.
                    failure = kvoTooManyTeamsText(static_cast<qsizetype>(kvoField(*parsed.value, "teams").size()));
                } else {
                    const KvoJson& document = *parsed.value;
                    const double serverTs =
                        readRemoteDouble(kvoField(document, "server_ts"), m_connection.lastServerTs);
                    // Zero or a negative number does not replace the last timestamp, which is sent
                    // along with the next poll.
                    if (serverTs > 0) {
                        m_connection.lastServerTs = serverTs;
                    }
                    const double teamsTs =
                        readRemoteDouble(kvoField(document, "teams_ts"), m_connection.lastTeamsTs);
                    // Compared for inequality, not for growth: a marker going from 200 back to 150
                    // counts as moved just like one going to 250. Zero or less does not count.
                    const bool teamsMoved = teamsTs > 0 && teamsTs != m_connection.lastTeamsTs;
                    const bool hadTeamsList = kvoField(document, "teams").is_array();
                    // Has to be read before connectorApplyState, which may take the automatic
                    // standalone snapshot and thereby change the stored fingerprint. Read
                    // afterwards, the old and the new state could no longer be told apart.
                    const QString fingerprintBefore = m_host.connectorStandaloneFingerprint();
                    m_host.connectorApplyState(document);
                    if (teamsMoved) {
                        m_connection.lastTeamsTs = teamsTs;
                        // When the document carried no teams array, the first argument asks for
                        // the teams to be fetched before the comparison, as the marker alone does
                        // not bring them.
                        m_host.connectorTeamsMoved(!hadTeamsList, fingerprintBefore);
                    }
                    // Asked after the document was applied, so the answer reflects the state just
                    // received. It refreshes the playback age that goes into the next poll delay.
                    if (m_host.connectorHostPlays()) {
                        m_connection.lastPlaybackAt = m_clock.nowMillis();
                    }
                    m_connection.pollFailures = 0;
                    if (m_host.connectorMounted()) {
                        changeConnection([](KvoRemoteConnection& c) {
                            c.connected = true;
                            c.busy = false;
                            c.connectionError.reset();
                        });
                    }
                }
            }
        }
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unbekannter Fehler");
    }
    // Everything below touches members, so a destroyed connector has to leave here.
    if (!self) {
        co_return;
    }
    // A failure that arrives after a switch or after the page went away is discarded: it is
    // neither counted nor shown, since it says nothing about the present connection.
    if (!failure.isEmpty() && current()) {
        m_lastPollFailure = failure;
        ++m_connection.pollFailures;
        changeConnection([](KvoRemoteConnection& c) {
            c.connected = false;
            c.busy = false;
            c.connectionError = QString::fromUtf8(offlineText);
        });
    }
    // An outdated poll must leave the flag alone, because the new host's poll may have set it
    // again.
    if (m_connection.connectionGeneration == generation) {
        m_connection.polling = false;
    }
    // A successful poll is followed after the adaptive delay. The failure count was raised above,
    // so the first nine failures in a row each retry after 500 ms and from the tenth on the wait
    // is 2000 ms.
    if (current() && m_connection.serverUri) {
        _schedulePoll(m_connection.connected ? _nextPollDelay() : m_connection.pollFailures > 9 ? 2000 : 500);
    }
}

// Dropping the old timer first keeps at most one poll waiting. The timer fires once, because each
// finished poll arms its successor; a slow host therefore stretches the interval instead of piling
// up requests.
void KvoRemoteConnector::_schedulePoll(int delayMs) {
    m_pollTimer.reset();
    if (!m_connection.connected && !m_connection.serverUri) {
        return;
    }
    m_pollTimer = m_clock.createTimer();
    m_pollTimer->setSingleShot(true);
    connect(m_pollTimer.get(), &KvoTimer::timeout, this,
            [this] { kvoRemoteStartUnawaited(_pollState(), "Statusabfrage"); });
    m_pollTimer->start(delayMs);
}

// Both arguments are ages in milliseconds. A time that was never set is 0, so its age is the whole
// current clock value and counts as very long ago.
int KvoRemoteConnector::_nextPollDelay() const {
    const std::int64_t now = m_clock.nowMillis();
    return nextPollDelay(now - m_connection.lastInteractionAt, now - m_connection.lastPlaybackAt,
                         m_host.connectorHostPlays());
}

// Unlike a poll, a failure here leaves connected, the error text and the failure count alone, and
// no new poll is scheduled.
QCoro::Task<> KvoRemoteConnector::_fetchTeamsSnapshot() {
    if (!m_connection.serverUri) {
        co_return;
    }
    QPointer<KvoRemoteConnector> self(this);
    const int generation = m_connection.connectionGeneration;
    try {
        const KvoHttpResponse response = co_await m_http.send(remoteTeamsRequest(*m_connection.serverUri));
        if (!self || !m_host.connectorMounted() || m_connection.connectionGeneration != generation ||
            !response.ok() || response.status < 200 || response.status > 299) {
            co_return;
        }
        const KvoJsonResult parsed = kvoParseJson(response.body);
        if (!parsed.ok() || !parsed.value->is_object()) {
            co_return;
        }
        m_host.connectorApplyState(*parsed.value);
        // Remembering the marker keeps the next poll from reporting the same teams as moved: after
        // a snapshot with 120, a poll with 120 is quiet and one with 130 is a move.
        m_connection.lastTeamsTs =
            readRemoteDouble(kvoField(*parsed.value, "teams_ts"), m_connection.lastTeamsTs);
    } catch (...) {
        // A snapshot that fails changes nothing; the next poll brings the teams anyway.
    }
}

// Without a host the task ends normally and nothing is sent, so the caller cannot tell this from a
// finished post. Nothing is caught here: an exception from the request reaches whoever awaits the
// task.
QCoro::Task<> KvoRemoteConnector::_postJson(QString path, KvoJson fields) {
    if (!m_connection.serverUri) {
        co_return;
    }
    co_await drainRemoteRequest(m_http,
                                remoteJsonPostRequest(*m_connection.serverUri, path, caller(), fields));
}

// A given address wins over the connected one, so the notice can also go to a host that the
// connection no longer holds.
QCoro::Task<> KvoRemoteConnector::_sendRemoteDisconnectNotice(std::optional<QUrl> server) {
    const std::optional<QUrl> target = server ? server : m_connection.serverUri;
    if (!target) {
        co_return;
    }
    co_await sendRemoteDisconnectNoticeTo(m_http, *target, caller(), m_clock.nowMillis());
}

// The notice goes out before the switch because the switch clears the address it is sent to. The
// connection is left only after the notice has finished, and only if the page is still there.
QCoro::Task<> KvoRemoteConnector::_disconnectRemote() {
    QPointer<KvoRemoteConnector> self(this);
    co_await _sendRemoteDisconnectNotice();
    if (self && m_host.connectorMounted()) {
        _switchServer();
    }
}

// Raising the generation makes running tasks discard their answers; the requests themselves are
// not cancelled. Those tasks then no longer clear their flags, so both are cleared here. Left set,
// they would make each later poll and heartbeat return at once.
void KvoRemoteConnector::dropRunningWork() {
    ++m_connection.connectionGeneration;
    m_connection.polling = false;
    m_connection.heartbeatInFlight = false;
    stopTimers();
}

void KvoRemoteConnector::stopTimers() {
    m_pollTimer.reset();
    m_heartbeatTimer.reset();
}

// The timestamps and the failure count belong to the host being left and start again from zero.
// The address text, remote id and name stay, so the user can connect again without typing them.
void KvoRemoteConnector::_switchServer() {
    dropRunningWork();
    changeConnection([](KvoRemoteConnection& c) {
        c.serverUri.reset();
        c.connected = false;
        c.busy = false;
        c.connectionError.reset();
        c.lastServerTs = 0;
        c.lastTeamsTs = 0;
        c.pollFailures = 0;
    });
    // Called last, so the page finds the connection already without a host when it clears its
    // teams.
    m_host.connectorLeft();
}
