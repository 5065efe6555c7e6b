// The page's side of Pellar that other subsystems call already.
#include "main/desktop_page_state.h"
#include "util/kvo_base36.h"

namespace {

// Lets KvoPellarSync reach the page through the KvoPellarHost interface alone. It keeps no state
// of its own: calls are answered from the page at that moment, and pellarTeams hands out a
// reference to the page's own list. The page must outlive this object.
class KvoPellarPageHost final : public KvoPellarHost {
public:
    explicit KvoPellarPageHost(KorvantoDesktopPageState& page) : m_page(page) {}

    bool pellarMounted() const override { return m_page._mounted; }
    void pellarRebuild() override { m_page._requestRebuild(); }
    const KvoTeamList& pellarTeams() const override { return m_page._teams; }
    std::optional<QString> pellarCurrentTeamId() const override { return m_page._currentId; }
    bool pellarPlaybackBusy() const override { return !m_page._hostIdle(); }
    bool pellarServerRunning() const override { return m_page._serverRuns(); }
    QString pellarHostName() const override { return m_page._hostName; }
    QString pellarDataDir() const override { return m_page._localDataDir(); }
    QCoro::Task<> pellarSaveLocalState() override { return m_page._saveLocalState(); }
    void pellarAppendLog(const QString& text) override { m_page._appendLog(text); }
    void pellarShowNotice(const QString& text) override { m_page._showSuccessNotice(text); }

private:
    KorvantoDesktopPageState& m_page;
};

} // namespace

// The host is created first because the sync object receives a reference to it. The methods below
// that use _pellar need this to have run.
void KorvantoDesktopPageState::_setUpPellar() {
    _pellarHost = std::make_unique<KvoPellarPageHost>(*this);
    _pellar = std::make_unique<KvoPellarSync>(KvoPellarSyncDeps{
        .clock = m_clock, .preferences = m_preferences, .random = m_random, .host = *_pellarHost});
}

// One known server id is enough. Failing that, a listed peer whose address has no server id yet
// also counts, so events are queued for it too.
bool KorvantoDesktopPageState::_pellarPeerKnown() const {
    if (!_pellar->_pellarPeerAddressByServerId.isEmpty()) {
        return true;
    }
    for (const QString& address : _pellar->_pellarPeers.values()) {
        bool hasServerId = false;
        for (const auto& entry : _pellar->_pellarPeerAddressByServerId.entries()) {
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
    // A missing team id is sent as an empty string, so receivers must read empty as an event
    // without a team.
    Q_EMIT pellarEventQueued(type, payload, teamId.value_or(QString()));
}

// Sends the whole team, not a difference. The payload is built before _queuePellarEvent looks for
// a peer, so without one the result is simply dropped.
void KorvantoDesktopPageState::_queuePellarTeamSnapshot(const KvoTeam& team) {
    KvoJson payload = KvoJson::object();
    payload["team"] = team.toJson();
    _queuePellarEvent(QStringLiteral("team.upsert"), payload, team.id());
}

// The program id and team id come from before, while the cut is the one passed in. The keys match
// kvoCutUpsertEventPayload and must change together with it.
void KorvantoDesktopPageState::_queueCutUpsert(const KvoTeam& before, const KvoSegment& cut, int index) {
    KvoJson payload = KvoJson::object();
    payload["cut"] = cut.toJson();
    payload["index"] = index;
    payload["programId"] = kvoToUtf8(before.resolvedActiveProgramId());
    _queuePellarEvent(QStringLiteral("team.cut.upsert"), payload, before.id());
}

// Creates the id on first use and returns the stored one afterwards. A stored value of blanks only
// counts as missing and is replaced.
QString KorvantoDesktopPageState::_loadOrCreatePellarServerId() {
    const QString key = QStringLiteral("kvo_pellar_server_id");
    const QString stored = m_preferences.getString(key).value_or(QString()).trimmed();
    if (!stored.isEmpty()) {
        return stored;
    }
    // The random part lies below 36 to the power of 4, which is 1679616, so it takes at most four
    // base-36 digits. It keeps ids made in the same millisecond apart in nearly all cases.
    const QString id = QStringLiteral("kvo-") + kvoBase36(m_clock.nowMillis()) + QLatin1Char('-') +
                       kvoBase36(static_cast<std::int64_t>(m_random.below(1679616)));
    m_preferences.setString(key, id);
    return id;
}

// The status is compared first, so repeated calls do not trigger needless rebuilds.
void KorvantoDesktopPageState::_startPellarHeartbeat() {
    _pellar->_pellarHeartbeatTimer.reset();
    if (_pellar->_pellarPeers.isEmpty() && _pellar->_pellarStatus != QLatin1String("Nicht verbunden")) {
        _pellar->_pellarStatus = QStringLiteral("Nicht verbunden");
        _requestRebuild();
    }
    // No peer checks and no LAN discovery of peers run here: no peer is ever known, so there is
    // nothing to check.
}
