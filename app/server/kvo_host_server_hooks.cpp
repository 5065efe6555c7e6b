// The state-change hooks: every change of teams, playback, volumes or the current team passes
// through them. They move the state document's change markers while the server runs, and save and
// feed Pellar whether it runs or not.
#include "kvo_host_server.h"

#include "util/kvo_clock.h"

#include <QList>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace {

constexpr std::int64_t kvoPlaybackPushIntervalMicros = 180'000;

} // namespace

void KvoHostServer::_markNativeStateChanged(bool teams) {
    const double marker = m_clock.nowSeconds();
    m_serverTs = marker;
    if (teams) {
        m_teamsTs = marker;
    }
}

QCoro::Task<> KvoHostServer::_pushPlaybackState() {
    m_host->hostPlaybackChanged();
    if (_serverRuns()) {
        m_host->hostUpdatePlayedExtraTracks();
        _markNativeStateChanged();
    }
    co_return;
}

void KvoHostServer::_pushPlaybackStateThrottled() {
    if (!_serverRuns() || !m_host->hostSomethingPlays()) {
        return;
    }
    const std::int64_t now = m_clock.monotonicMicros();
    if (m_lastPlaybackPushAt != 0 && now - m_lastPlaybackPushAt < kvoPlaybackPushIntervalMicros) {
        return;
    }
    m_lastPlaybackPushAt = now;
    m_host->hostStartUnawaited(_pushPlaybackState(),
                               QStringLiteral("Wiedergabestatus konnte nicht veröffentlicht werden: "));
}

QCoro::Task<> KvoHostServer::_pushTeamsState(bool failWhenUnsaved) {
    if (_serverRuns()) {
        _markNativeStateChanged(true);
    }
    QPointer<KvoHostServer> self(this);
    try {
        QCoro::Task<> saving =
            failWhenUnsaved ? m_host->hostSaveLocalStateOrFail() : m_host->hostSaveLocalState();
        co_await saving;
    } catch (...) {
        if (self) {
            m_host->hostSchedulePellarEventSync();
        }
        throw;
    }
    if (self) {
        m_host->hostSchedulePellarEventSync();
    }
}

void KvoHostServer::_scheduleVolumePush(const std::optional<QString>& teamId) {
    if (teamId && !teamId->isEmpty() && !m_volumePushTeamIds.contains(*teamId)) {
        m_volumePushTeamIds.append(*teamId);
    }
    // Every change starts the wait anew, but a slider that never rests still goes out: the first
    // change of a burst waits at most the longest wait.
    const int waitMs = m_volumePushWaits.nextWaitMs(m_clock.monotonicMicros());
    m_volumePushTimer.reset();
    m_volumePushTimer = m_clock.createTimer();
    m_volumePushTimer->setSingleShot(true);
    connect(m_volumePushTimer.get(), &KvoTimer::timeout, this, [this]() {
        m_volumePushWaits.end();
        m_host->hostStartUnawaited(_pushVolumes(),
                                   QStringLiteral("Lautstärke konnte nicht veröffentlicht werden: "));
    });
    m_volumePushTimer->start(waitMs);
}

void KvoHostServer::cancelVolumePush() {
    m_volumePushTimer.reset();
    m_volumePushWaits.end();
}

void KvoHostServer::flushVolumePush() {
    if (!m_volumePushTimer || !m_volumePushTimer->isActive()) {
        return;
    }
    cancelVolumePush();
    // At the end there is no later turn of the event loop: the events are queued now, and the
    // save that holds them and the volumes is written with the page's last saves.
    const QList<KvoTeam> teams = _takeVolumePushTeams();
    if (_serverRuns()) {
        _markNativeStateChanged();
    }
    _queueVolumeEvents(teams);
    m_host->hostStartUnawaited(m_host->hostSaveLocalState(),
                               QStringLiteral("Lokales Config-Backup fehlgeschlagen: "));
}

QList<KvoTeam> KvoHostServer::_takeVolumePushTeams() {
    // A volume set for a team that is not on screen (from a remote) goes out for that team as well.
    QList<KvoTeam> teams;
    if (const std::optional<KvoTeam> current = m_host->hostCurrentTeam()) {
        teams.append(*current);
    }
    for (const QString& id : std::exchange(m_volumePushTeamIds, {})) {
        const std::optional<KvoTeam> other = m_host->hostTeamById(id);
        if (other && std::none_of(teams.cbegin(), teams.cend(),
                                  [&](const KvoTeam& team) { return team.id() == id; })) {
            teams.append(*other);
        }
    }
    return teams;
}

void KvoHostServer::_queueVolumeEvents(const QList<KvoTeam>& teams) {
    for (const KvoTeam& team : teams) {
        KvoJson payload = KvoJson::object();
        payload["volMain"] = team.volMain();
        payload["volCz"] = team.volCz();
        m_host->hostQueuePellarEvent(QStringLiteral("team.volumes"), payload, team.id());
    }
}

QCoro::Task<> KvoHostServer::_pushVolumes() {
    QPointer<KvoHostServer> self(this);
    // The teams are taken before the save; their records hold the volumes that are sent.
    const QList<KvoTeam> teams = _takeVolumePushTeams();
    if (_serverRuns()) {
        _markNativeStateChanged();
    }
    co_await m_host->hostSaveLocalState();
    if (!self) {
        co_return;
    }
    _queueVolumeEvents(teams);
}

QCoro::Task<> KvoHostServer::_pushCurrentTeam(QString teamId) {
    QPointer<KvoHostServer> self(this);
    if (!_serverRuns() || m_lastPushedTeamId == teamId) {
        co_return;
    }
    _markNativeStateChanged();
    co_await m_host->hostSaveLocalState();
    if (!self) {
        co_return;
    }
    m_lastPushedTeamId = teamId;
    m_host->hostCurrentTeamPublished(teamId);
}
