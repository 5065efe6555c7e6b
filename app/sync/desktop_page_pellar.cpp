// The page's side of Pellar that other subsystems call already.
#include "kvo_cut_list_events.h"
#include "main/desktop_page_state.h"
#include "util/kvo_base36.h"

bool KorvantoDesktopPageState::_pellarPeerKnown() const {
    if (!_pellarPeerAddressByServerId.isEmpty()) {
        return true;
    }
    for (const QString& address : _pellarPeers.values()) {
        bool hasServerId = false;
        for (const auto& entry : _pellarPeerAddressByServerId.entries()) {
            hasServerId = hasServerId || entry.second == address;
        }
        if (!hasServerId) {
            return true;
        }
    }
    return false;
}

void KorvantoDesktopPageState::_queuePellarEvent(const QString& type, const KvoJson& payload,
                                                 const std::optional<QString>& teamId) {
    // Without a known peer nothing is queued: that is the normal case of a single host. Peers
    // become known only through Pellar's discovery and pairing, which bring the outbox with them.
    if (!_pellarPeerKnown()) {
        return;
    }
    Q_EMIT pellarEventQueued(type, payload, teamId.value_or(QString()));
}

void KorvantoDesktopPageState::_queuePellarTeamSnapshot(const KvoTeam& team) {
    KvoJson payload = KvoJson::object();
    payload["team"] = team.toJson();
    _queuePellarEvent(QStringLiteral("team.upsert"), payload, team.id());
}

void KorvantoDesktopPageState::_queueCutUpsert(const KvoTeam& before, const KvoSegment& cut, int index) {
    _queuePellarEvent(QStringLiteral("team.cut.upsert"),
                      kvoCutUpsertEventPayload(cut, index, before.resolvedActiveProgramId()), before.id());
}

QString KorvantoDesktopPageState::_loadOrCreatePellarServerId() {
    const QString key = QStringLiteral("kvo_pellar_server_id");
    const QString stored = m_preferences.getString(key).value_or(QString()).trimmed();
    if (!stored.isEmpty()) {
        return stored;
    }
    const QString id = QStringLiteral("kvo-") + kvoBase36(m_clock.nowMillis()) + QLatin1Char('-') +
                       kvoBase36(static_cast<std::int64_t>(m_random.below(1679616)));
    m_preferences.setString(key, id);
    return id;
}

void KorvantoDesktopPageState::_startPellarHeartbeat() {
    _pellarHeartbeatTimer.reset();
    if (_pellarPeers.isEmpty() && _pellarStatus != QLatin1String("Nicht verbunden")) {
        _pellarStatus = QStringLiteral("Nicht verbunden");
        _requestRebuild();
    }
    // No peer checks and no LAN discovery of peers run here: no peer is ever known, so there is
    // nothing to check.
}
