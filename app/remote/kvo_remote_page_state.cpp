#include "kvo_remote_page_state.h"

#include "kvo_remote_control_center.h"
#include "kvo_remote_identity.h"
#include "kvo_remote_name_dialogs.h"
#include "kvo_remote_poll_delay.h"
#include "kvo_remote_server_uri.h"
#include "kvo_remote_standalone_page_link.h"
#include "model/kvo_incoming_team.h"
#include "store/kvo_preferences.h"
#include "util/kvo_clock.h"
#include "util/kvo_http_client.h"
#include "util/kvo_lenient.h"
#include "util/kvo_task_failure.h"

#include <QPointer>

#include <exception>
#include <tuple>

namespace {

// Runs a task nobody awaits; a failure is logged.
QCoro::Task<> runRemoteUnawaited(QCoro::Task<> task, const char* what) {
    const QString failure = co_await kvoTaskFailure(std::move(task));
    if (!failure.isNull()) {
        qWarning("Korvanto: %s fehlgeschlagen: %s", what, qPrintable(failure));
    }
}

void startRemoteUnawaited(QCoro::Task<> task, const char* what) {
    runRemoteUnawaited(std::move(task), what);
}

QCoro::Task<> remoteNothingToDo() {
    co_return;
}

// What the screens show of the connection. A heartbeat alone changes nothing here unless it pulses
// the status dot: an idle remote's heartbeats notify nothing.
auto remoteConnectionView(const KvoRemoteConnection& c) {
    return std::make_tuple(c.addressText, c.serverUri, c.remoteId, c.remoteName, c.connectionError,
                           c.connected, c.busy, c.heartbeatPulseKey);
}

} // namespace

KvoRemotePageState::KvoRemotePageState(KvoRemotePageDeps deps, QObject* parent)
    : QObject(parent), m_clock(deps.clock), m_http(deps.http), m_preferences(deps.preferences),
      m_nameDialogs(deps.nameDialogs), m_selectMode(std::move(deps.selectMode)), m_stageSheets(deps.stageSheets) {
    m_screen.clockNow = m_clock.nowMillis();
    m_serverSelection = std::move(deps.serverSelection);
    m_standalone = std::make_unique<KvoRemoteStandalonePageLink>(*this, deps.standaloneDialogs, m_preferences,
                                                                 m_http, m_clock);
    setUpMenu();
}

KvoRemotePageState::~KvoRemotePageState() {
    if (m_mounted) {
        dispose();
    }
}

void KvoRemotePageState::attach() {
    if (m_mounted) {
        return;
    }
    m_mounted = true;
    _initRemoteIdentity();
    m_clockTimer = m_clock.createTimer();
    m_clockTimer->setSingleShot(false);
    connect(m_clockTimer.get(), &KvoTimer::timeout, this, [this] { clockTick(); });
    m_clockTimer->start(1000);
}

void KvoRemotePageState::clockTick() {
    if (!m_mounted) {
        return;
    }
    m_screen.clockNow = m_clock.nowMillis();
    Q_EMIT clockChanged();
}

void KvoRemotePageState::stopTimers() {
    m_pollTimer.reset();
    m_heartbeatTimer.reset();
}

std::optional<QUrl> KvoRemotePageState::unmount() {
    if (!m_mounted) {
        return std::nullopt;
    }
    // An open control center closes; the host hears of it.
    m_controlCenter->sheet()->close();
    m_mounted = false;
    stopTimers();
    m_clockTimer.reset();
    settlePowerPrompt();
    return m_connection.serverUri;
}

void KvoRemotePageState::dispose() {
    if (const std::optional<QUrl> server = unmount()) {
        // From copies: the notice goes out after this state is gone.
        startRemoteUnawaited(sendRemoteDisconnectNoticeTo(m_http, *server, caller()), "Abmeldung beim Server");
    }
}

QCoro::Task<> KvoRemotePageState::leave() {
    if (const std::optional<QUrl> server = unmount()) {
        return sendRemoteDisconnectNoticeTo(m_http, *server, caller(), kvoRemoteLeaveDeadlineMs);
    }
    return remoteNothingToDo();
}

// ---- Identity ----

void KvoRemotePageState::_initRemoteIdentity() {
    const KvoRemoteIdentity identity = readRemoteIdentity(m_preferences, m_clock.nowMillis());
    if (!m_mounted) {
        return;
    }
    changeConnection([&identity](KvoRemoteConnection& c) {
        c.remoteId = identity.remoteId;
        c.remoteName = identity.remoteName;
        c.addressText = identity.lastServerUrl;
    });
    m_screen.standaloneTeamIds = identity.standaloneTeamIds;
    m_screen.extraTracksExpanded = identity.extraTracksExpanded;
    Q_EMIT screenChanged();
    Q_EMIT mirrorChanged(); // the visible teams follow the standalone set
    if (!identity.lastServerUrl.trimmed().isEmpty()) {
        startRemoteUnawaited(_connect(identity.lastServerUrl, true), "Verbindung zum Server");
    }
}

QCoro::Task<bool> KvoRemotePageState::_ensureRemoteName() {
    if (remoteNameUsable(m_connection.remoteName)) {
        co_return true;
    }
    QPointer<KvoRemotePageState> self(this);
    const std::optional<QString> answer = co_await m_nameDialogs.askRemoteName();
    if (!self) {
        co_return false;
    }
    const QString name = answer.value_or(QString()).trimmed();
    if (name.isEmpty()) {
        co_return false;
    }
    m_preferences.setString(QString::fromLatin1(kvoRemoteNameKey), name);
    if (!m_mounted) {
        co_return false;
    }
    changeConnection([&name](KvoRemoteConnection& c) { c.remoteName = name; });
    co_return true;
}

void KvoRemotePageState::_markRemoteInteraction() {
    m_connection.lastInteractionAt = m_clock.nowMillis();
}

// ---- Connection ----

QCoro::Task<> KvoRemotePageState::_connect(QString address, bool silent) {
    Q_UNUSED(silent);
    QPointer<KvoRemotePageState> self(this);
    try {
        _markRemoteInteraction();
        const std::optional<QUrl> uri = normalizeServerUri(address);
        if (!uri) {
            if (m_mounted) {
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
            if (m_mounted) {
                changeConnection(
                    [](KvoRemoteConnection& c) { c.connectionError = QString::fromUtf8(missingNameText); });
            }
            co_return;
        }
        // Another host: whatever still runs for the old one is dropped, as a server switch does, so
        // that a late answer of the old host neither lands on nor fails the new connection.
        if (m_connection.serverUri && *m_connection.serverUri != *uri) {
            ++m_connection.connectionGeneration;
            m_connection.polling = false;
            m_connection.heartbeatInFlight = false;
            stopTimers();
        }
        const int generation = m_connection.connectionGeneration;
        const QString text = remoteServerUrlText(*uri);
        m_preferences.setString(QString::fromLatin1(kvoRemoteLastServerUrlKey), text);
        if (!m_mounted || m_connection.connectionGeneration != generation) {
            co_return;
        }
        changeConnection([&uri, &text](KvoRemoteConnection& c) {
            c.serverUri = *uri;
            c.addressText = text;
            c.connectionError.reset();
            c.busy = true;
        });
        _startHeartbeat();
        co_await _pollState();
        if (!self || !m_mounted || m_connection.connectionGeneration != generation) {
            co_return;
        }
        co_await _fetchTeamsSnapshot();
        if (!self || !m_mounted || m_connection.connectionGeneration != generation) {
            co_return;
        }
        co_await _offerConnectedStandaloneTransfers();
    } catch (const std::exception& error) {
        qWarning("Korvanto: Verbindung zum Server fehlgeschlagen: %s", error.what());
    } catch (...) {
        qWarning("Korvanto: Verbindung zum Server fehlgeschlagen: unbekannter Fehler");
    }
}

QUrl KvoRemotePageState::_api(const QString& path, const KvoRemoteQuery& query) const {
    return remoteApiUrl(m_connection.serverUri.value_or(QUrl()), path, query);
}

void KvoRemotePageState::_startHeartbeat() {
    m_heartbeatTimer = m_clock.createTimer();
    m_heartbeatTimer->setSingleShot(false);
    connect(m_heartbeatTimer.get(), &KvoTimer::timeout, this,
            [this] { startRemoteUnawaited(_sendHeartbeat(), "Heartbeat"); });
    m_heartbeatTimer->start(1000);
    startRemoteUnawaited(_sendHeartbeat(), "Heartbeat");
}

QCoro::Task<> KvoRemotePageState::_sendHeartbeat() {
    if (!m_connection.serverUri || m_connection.heartbeatInFlight) {
        co_return;
    }
    QPointer<KvoRemotePageState> self(this);
    const int generation = m_connection.connectionGeneration;
    m_connection.heartbeatInFlight = true;
    const int status = co_await drainRemoteRequest(
        m_http, remoteHeartbeatRequest(*m_connection.serverUri, caller(), m_clock.nowMillis()));
    if (!self) {
        co_return;
    }
    if (status >= 200 && status <= 299 && m_mounted && m_connection.connectionGeneration == generation) {
        const KvoRemoteValues& values = m_mirror.values;
        const bool pulses = remoteHeartbeatPulses(m_clock.nowMillis() - m_connection.lastInteractionAt,
                                                  values.mainPlaying || values.czPlaying || values.specialPlaying);
        changeConnection([pulses](KvoRemoteConnection& c) {
            ++c.heartbeatCount;
            if (pulses) {
                ++c.heartbeatPulseKey;
            }
            // Whether the remote is connected is the poll's to say: it reads the state the remote
            // shows, a heartbeat only tells that the host answers.
        });
    }
    if (m_connection.connectionGeneration == generation) {
        m_connection.heartbeatInFlight = false;
    }
}

QCoro::Task<> KvoRemotePageState::_pollState() {
    if (m_connection.polling || !m_connection.serverUri) {
        co_return;
    }
    QPointer<KvoRemotePageState> self(this);
    const int generation = m_connection.connectionGeneration;
    m_connection.polling = true;
    const auto current = [&self, this, generation] {
        return self && m_mounted && m_connection.connectionGeneration == generation;
    };
    QString failure;
    try {
        const KvoHttpResponse response = co_await m_http.send(remoteStatePollRequest(
            *m_connection.serverUri, caller(), m_clock.nowMillis(), m_connection.lastServerTs));
        if (current()) {
            if (!response.ok()) {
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
                    if (serverTs > 0) {
                        m_connection.lastServerTs = serverTs;
                    }
                    const double teamsTs =
                        readRemoteDouble(kvoField(document, "teams_ts"), m_connection.lastTeamsTs);
                    const bool teamsMoved = teamsTs > 0 && teamsTs != m_connection.lastTeamsTs;
                    const bool hadTeamsList = kvoField(document, "teams").is_array();
                    const QString fingerprintBefore = m_standalone->copy.storedFingerprint();
                    _applyState(document);
                    if (teamsMoved) {
                        m_connection.lastTeamsTs = teamsTs;
                        startRemoteUnawaited(
                            _checkStandaloneDownloadAfterTeamChange(!hadTeamsList, fingerprintBefore),
                            "Standalone-Prüfung");
                    }
                    const KvoRemoteValues& values = m_mirror.values;
                    if (values.mainPlaying || values.czPlaying || values.specialPlaying) {
                        m_connection.lastPlaybackAt = m_clock.nowMillis();
                    }
                    m_connection.pollFailures = 0;
                    if (m_mounted) {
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
    if (!self) {
        co_return;
    }
    if (!failure.isEmpty() && current()) {
        m_lastPollFailure = failure;
        ++m_connection.pollFailures;
        changeConnection([](KvoRemoteConnection& c) {
            c.connected = false;
            c.busy = false;
            c.connectionError = QString::fromUtf8(offlineText);
        });
    }
    if (m_connection.connectionGeneration == generation) {
        m_connection.polling = false;
    }
    if (current() && m_connection.serverUri) {
        _schedulePoll(m_connection.connected ? _nextPollDelay() : m_connection.pollFailures > 9 ? 2000 : 500);
    }
}

void KvoRemotePageState::_schedulePoll(int delayMs) {
    m_pollTimer.reset();
    if (!m_connection.connected && !m_connection.serverUri) {
        return;
    }
    m_pollTimer = m_clock.createTimer();
    m_pollTimer->setSingleShot(true);
    connect(m_pollTimer.get(), &KvoTimer::timeout, this,
            [this] { startRemoteUnawaited(_pollState(), "Statusabfrage"); });
    m_pollTimer->start(delayMs);
}

int KvoRemotePageState::_nextPollDelay() const {
    const std::int64_t now = m_clock.nowMillis();
    const KvoRemoteValues& values = m_mirror.values;
    return nextPollDelay(now - m_connection.lastInteractionAt, now - m_connection.lastPlaybackAt,
                         values.mainPlaying || values.czPlaying || values.specialPlaying);
}

QCoro::Task<> KvoRemotePageState::_fetchTeamsSnapshot() {
    if (!m_connection.serverUri) {
        co_return;
    }
    QPointer<KvoRemotePageState> self(this);
    const int generation = m_connection.connectionGeneration;
    try {
        const KvoHttpResponse response = co_await m_http.send(remoteTeamsRequest(*m_connection.serverUri));
        if (!self || !m_mounted || m_connection.connectionGeneration != generation || !response.ok() ||
            response.status < 200 || response.status > 299) {
            co_return;
        }
        const KvoJsonResult parsed = kvoParseJson(response.body);
        if (!parsed.ok() || !parsed.value->is_object()) {
            co_return;
        }
        _applyState(*parsed.value);
        m_connection.lastTeamsTs =
            readRemoteDouble(kvoField(*parsed.value, "teams_ts"), m_connection.lastTeamsTs);
    } catch (...) {
        // A snapshot that fails changes nothing; the next poll brings the teams anyway.
    }
}

QCoro::Task<> KvoRemotePageState::_postJson(QString path, KvoJson fields) {
    if (!m_connection.serverUri) {
        co_return;
    }
    co_await drainRemoteRequest(m_http,
                                remoteJsonPostRequest(*m_connection.serverUri, path, caller(), fields));
}

QCoro::Task<> KvoRemotePageState::_sendRemoteDisconnectNotice(std::optional<QUrl> server) {
    const std::optional<QUrl> target = server ? server : m_connection.serverUri;
    if (!target) {
        co_return;
    }
    co_await sendRemoteDisconnectNoticeTo(m_http, *target, caller());
}

QCoro::Task<> KvoRemotePageState::_disconnectRemote() {
    QPointer<KvoRemotePageState> self(this);
    co_await _sendRemoteDisconnectNotice();
    if (self && m_mounted) {
        _switchServer();
    }
}

void KvoRemotePageState::_switchServer() {
    ++m_connection.connectionGeneration;
    m_connection.polling = false;
    m_connection.heartbeatInFlight = false;
    stopTimers();
    changeConnection([](KvoRemoteConnection& c) {
        c.serverUri.reset();
        c.connected = false;
        c.busy = false;
        c.connectionError.reset();
        c.lastServerTs = 0;
        c.lastTeamsTs = 0;
        c.pollFailures = 0;
    });
    KvoRemoteMirror mirror = m_mirror;
    mirror.values.teams.clear();
    mirror.values.confirmedTeams.clear();
    mirror.values.hostTeams.clear();
    mirror.values.hostTeamsSource = KvoJson();
    mirror.values.currentId.reset();
    setMirror(std::move(mirror));
}

void KvoRemotePageState::_switchToPlayerMode() {
    if (m_selectMode) {
        m_selectMode(QStringLiteral("player"), true);
    }
}

// ---- Mirror ----

void KvoRemotePageState::_applyState(const KvoJson& document) {
    if (!m_mounted) {
        return;
    }
    setMirror(applyState(m_mirror, document, m_clock.nowMillis()));
    const double teamsTs = readRemoteDouble(kvoField(document, "teams_ts"), m_connection.lastTeamsTs);
    const bool carriedTeams =
        kvoField(document, "teams").is_array() || kvoField(document, "currentTeam").is_object();
    if (carriedTeams && !m_mirror.values.teams.isEmpty() && teamsTs != m_connection.snapshotTeamsTs) {
        m_connection.snapshotTeamsTs = teamsTs;
        _saveRemoteTeamsLocalSnapshot();
    }
}

KvoTeamList KvoRemotePageState::_visibleTeams() const {
    return kvoTeamsForDeviceSelection(m_mirror.values.teams, m_screen.standaloneTeamIds);
}

std::optional<KvoTeam> KvoRemotePageState::_currentTeam() const {
    if (!m_mirror.values.currentId) {
        return std::nullopt;
    }
    for (const KvoTeam& team : _visibleTeams()) {
        if (team.id() == *m_mirror.values.currentId) {
            return team;
        }
    }
    return std::nullopt;
}

void KvoRemotePageState::setMirror(KvoRemoteMirror mirror) {
    const bool valuesChanged = !mirror.values.sameForViews(m_mirror.values);
    const bool positionsChanged = !(mirror.positions == m_mirror.positions);
    m_mirror = std::move(mirror);
    if (!m_mounted) {
        return;
    }
    if (valuesChanged) {
        Q_EMIT mirrorChanged();
    }
    if (positionsChanged) {
        Q_EMIT this->positionsChanged();
    }
}

// ---- Standalone copy ----

QCoro::Task<> KvoRemotePageState::_offerConnectedStandaloneTransfers() {
    return m_standalone->copy.offerConnectedTransfers();
}

QCoro::Task<>
KvoRemotePageState::_checkStandaloneDownloadAfterTeamChange(bool fetchTeamsFirst,
                                                            std::optional<QString> fingerprintBefore) {
    return m_standalone->copy.checkDownloadAfterTeamChange(fetchTeamsFirst, std::move(fingerprintBefore));
}

void KvoRemotePageState::_saveRemoteTeamsLocalSnapshot() {
    // The store is written at once: the change test of the same poll already compares with the
    // fingerprint from before it.
    try {
        m_standalone->copy.saveSnapshot();
    } catch (const std::exception& error) {
        qWarning("Korvanto: Standalone-Kopie fehlgeschlagen: %s", error.what());
    }
}

QCoro::Task<bool> KvoRemotePageState::_offerStandaloneUploadIfNewer() {
    return m_standalone->copy.offerUploadIfNewer();
}

QCoro::Task<> KvoRemotePageState::_uploadStandaloneTeamPackage(KvoJson state) {
    return m_standalone->copy.uploadPackage(std::move(state));
}

QCoro::Task<> KvoRemotePageState::_offerStandaloneTeamDownload() {
    return m_standalone->copy.offerDownload();
}

QCoro::Task<> KvoRemotePageState::_downloadStandaloneTeamPackage(QSet<QString> ids) {
    return m_standalone->copy.downloadPackage(std::move(ids));
}

std::optional<KvoJson> KvoRemotePageState::_loadRemoteStandaloneState() const {
    return m_standalone->copy.loadState();
}

bool KvoRemotePageState::_serverTeamsChangedForStandalone() const {
    return m_standalone->copy.serverTeamsChanged();
}

bool KvoRemotePageState::_localStandaloneDiffersFromServer(const KvoJson& state) const {
    return m_standalone->copy.localDiffersFromServer(state);
}

KvoRemoteStandalone& KvoRemotePageState::standalone() const {
    return m_standalone->copy;
}

// ---- Notifications ----

QString KvoRemotePageState::serverUrl() const {
    return m_connection.serverUri ? remoteServerUrlText(*m_connection.serverUri) : QString();
}

void KvoRemotePageState::changeConnection(const std::function<void(KvoRemoteConnection&)>& change) {
    const auto before = remoteConnectionView(m_connection);
    change(m_connection);
    if (m_mounted && remoteConnectionView(m_connection) != before) {
        Q_EMIT connectionChanged();
    }
}
