// The page's side of Pellar: the host Pellar sees, and the calls of the page's producers.
#include "audio/kvo_host_playback.h"
#include "control_center/kvo_season_archiver.h"
#include "cut_studio/kvo_cut_list.h"
#include "main/desktop_page_state.h"
#include "server/kvo_host_server.h"
#include "stage/kvo_brimlo_mode.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_sync.h"

namespace {

// Gives the Pellar sync its view of the page and carries changes from there back into it.
// KvoPellarPageHost holds nothing but a reference to the page; its calls go straight to the page
// or one of its parts, so the answers are as current as the page itself. A change to one team runs
// through _replacePellarTeam, which swaps the whole list through _cutList and then takes over the
// volumes if that team is the current one. _setUpPellar builds the host before the sync that uses
// it.
class KvoPellarPageHost final : public KvoPellarHost {
public:
    explicit KvoPellarPageHost(KorvantoDesktopPageState& page) : m_page(page) {}

    bool pellarMounted() const override { return m_page._mounted; }
    void pellarRebuild() override { m_page._requestRebuild(); }
    const KvoTeamList& pellarTeams() const override { return m_page.teamLibrary().teams(); }
    std::optional<QString> pellarCurrentTeamId() const override { return m_page.teamLibrary().currentId(); }
    bool pellarPlaybackBusy() const override { return m_page.hostPlayback()._pellarPlaybackBusy(); }
    bool pellarStartupDone() const override { return m_page._bootDone; }
    bool pellarServerRunning() const override { return m_page._serverRuns(); }
    QCoro::Task<> pellarStartServer() override { return m_page.hostServer()._startServer(); }
    QString pellarHostName() const override { return m_page.hostServer().hostName(); }
    QString pellarDataDir() const override { return m_page.teamLibrary().localDataDir(); }
    QCoro::Task<> pellarSaveLocalState() override { return m_page.teamLibrary().saveLocalState(); }
    void pellarAppendLog(const QString& text) override { m_page._appendLog(text); }
    void pellarShowNotice(const QString& text) override { m_page._showSuccessNotice(text); }
    void pellarReplaceTeam(const QString& teamId,
                           const std::function<KvoTeam(const KvoTeam&)>& transform) override {
        m_page._replacePellarTeam(teamId, transform);
    }
    void pellarSetTeams(KvoTeamList teams) override { m_page._cutList->_replaceTeamList(std::move(teams)); }
    void pellarMarkTeamsChanged() override { m_page.hostServer()._markNativeStateChanged(true); }
    QCoro::Task<> pellarSaveLocalStateWithBackup() override {
        // The true argument sets this call apart from pellarSaveLocalState, which leaves the
        // parameter at its default.
        return m_page.teamLibrary().saveLocalState(true);
    }
    void pellarReloadCurrentTrack() override {
        // The loaded path and the competition track's readiness are dropped before the load below,
        // which would otherwise start with the old track still marked as loaded.
        m_page.hostPlayback().state()._loadedMainPath.reset();
        m_page._brimlo->_invalidateCompetitionTrackReady();
        // Just one of the two loads starts, depending on the mode. Neither is awaited, so the
        // caller gets control back without waiting for the track.
        if (m_page._competitionMode()) {
            m_page._startUnawaited(m_page._brimlo->_prepareCompetitionTrack(),
                                   QStringLiteral("Brimlo-Track konnte nicht vorbereitet werden: "));
        } else {
            m_page._startUnawaited(m_page.hostPlayback()._preloadCurrentTeamTracks(),
                                   QStringLiteral("Tracks konnten nicht vorgeladen werden: "));
        }
    }
    QCoro::Task<> pellarArchiveAndResetSeason(KvoTeam team, QString newSeasonLabel, double newSeasonEpoch,
                                              QString sourceName) override {
        // The archiver's own task is returned rather than started in the background, so the sync
        // can await the end of the archiving.
        return m_page._seasonArchiver->_archiveAndResetSeason(std::move(team), false,
                                                              std::move(newSeasonLabel), newSeasonEpoch,
                                                              std::nullopt, std::move(sourceName));
    }
    QString pellarLibraryRoot() const override { return m_page.teamLibrary().localLibraryRoot(); }
    std::optional<QString> pellarResolveLibraryFile(const QString& reference) override {
        // A song a partner asks for or is offered may have come back since it was last missed.
        return m_page.teamLibrary().resolveLibraryFileAgainNow(reference);
    }
    void pellarDropLibraryAudio() override {
        // Audio in memory, resolved paths and the marks for the loaded files go together; one left
        // behind could still stand for a file that the library no longer has in that place.
        m_page.hostPlayback()._clearMainTrackMemory();
        m_page.teamLibrary().forgetResolvedFiles();
        m_page.hostPlayback()._forgetLoadedMainTrack();
        m_page.hostPlayback().state()._loadedCzPath.reset();
        m_page._brimlo->_invalidateCompetitionTrackReady();
    }

private:
    KorvantoDesktopPageState& m_page;
};

} // namespace

void KorvantoDesktopPageState::_setUpPellar() {
    // The sync is handed *_pellarHost, so the host must exist first and stay alive as long as the
    // sync uses it.
    _pellarHost = std::make_unique<KvoPellarPageHost>(*this);
    // pellarCandidates is moved out of m_deps, so a second run would hand over a moved-from value.
    _pellar =
        std::make_unique<KvoPellarSync>(KvoPellarSyncDeps{.clock = m_deps.clock,
                                                          .preferences = m_deps.preferences,
                                                          .random = m_deps.random,
                                                          .host = *_pellarHost,
                                                          .interfaceAddresses = m_deps.interfaceAddresses,
                                                          .discoveryCandidates = std::move(m_deps.pellarCandidates)});
}

void KorvantoDesktopPageState::_replacePellarTeam(const QString& teamId,
                                                  const std::function<KvoTeam(const KvoTeam&)>& transform) {
    KvoTeamList next = _teamLibrary->teams();
    for (KvoTeam& team : next) {
        // No break follows a match, so the transform runs on each entry with this id. With an
        // unknown id the list is still handed over, unchanged.
        if (team.id() == teamId) {
            team = transform(team);
        }
    }
    // Comes before currentTeam() is read, so that the volumes below are taken after the change and
    // not before it.
    _cutList->_replaceTeamList(std::move(next));
    // A peer's volume for the team on screen plays at once, as a local edit does.
    if (const std::optional<KvoTeam> current = _teamLibrary->currentTeam();
        current && current->id() == teamId) {
        _hostPlayback->_takeCurrentTeamVolumes(*current);
    }
}
