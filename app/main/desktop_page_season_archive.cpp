// The page's side of the season archive: the host the archiver sees, and the forwards of the
// views' calls.
#include "audio/kvo_host_playback.h"
#include "control_center/kvo_season_archiver.h"
#include "main/desktop_page_state.h"
#include "server/kvo_host_server.h"
#include "stage/kvo_brimlo_mode.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_sync.h"

#include "l10n/kvo_locale_controller.h"

namespace {

// Lets the season archiver read and change the page through a narrow interface.
// KvoSeasonArchivePageHost forwards: reads come from the team library and the playback state, a
// team change goes through _replacePellarTeam together with the caches that depend on it, and
// events and notices go to _pellar. _setUpSeasonArchiver creates host and archiver together and
// gives the host to the archiver. _pellar must be in place before an event is queued, and the
// archiver before setSeasonDialogs is called, as both pointers are used without a check.
class KvoSeasonArchivePageHost final : public KvoSeasonArchiveHost {
public:
    explicit KvoSeasonArchivePageHost(KorvantoDesktopPageState& page) : m_page(page) {}

    bool seasonMounted() const override { return m_page._mounted; }
    bool seasonEnglish() const override { return KvoLocaleController::instance().isEnglish(); }
    const KvoTeamList& seasonTeams() const override { return m_page.teamLibrary().teams(); }
    bool seasonPlaybackBusy() const override {
        const KvoHostPlaybackState& playback = m_page.hostPlayback().state();
        // An index or id counts by being set, not by its value, so cut 0 is busy too. An active
        // cut or extra track therefore counts even while no playing flag is true.
        return playback._mainPlaying || playback._extraTrackPlaying || playback._isCzPlaying ||
               playback._specialPlaying || playback._activeCutIndex.has_value() ||
               playback._activeExtraTrackId.has_value();
    }
    void seasonMarkHostInteraction() override { m_page._markHostInteraction(); }
    QString seasonDataDir() const override { return m_page.teamLibrary().localDataDir(); }
    QString seasonLibraryRoot() const override { return m_page.teamLibrary().localLibraryRoot(); }
    // An archive or export must not leave out a file that came back after a miss.
    std::optional<QString> seasonResolveLibraryFile(const QString& reference) override {
        return m_page.teamLibrary().resolveLibraryFileAgainNow(reference);
    }
    void seasonReplaceTeam(const QString& teamId,
                           const std::function<KvoTeam(const KvoTeam&)>& transform) override {
        // The main track memory is emptied before the team changes; resolved paths, the loaded
        // main track and the competition track's readiness are dropped after it, so that nothing
        // found for the old record is used for the new one.
        m_page.hostPlayback()._clearMainTrackMemory();
        m_page._replacePellarTeam(teamId, transform);
        m_page.teamLibrary().forgetResolvedFiles();
        m_page.hostPlayback()._forgetLoadedMainTrack();
        m_page._brimlo->_invalidateCompetitionTrackReady();
        m_page._requestRebuild();
    }
    void seasonQueuePellarEvent(const QString& type, const KvoJson& payload, const QString& teamId) override {
        m_page._pellar->_queuePellarEvent(type, payload, teamId);
    }
    void seasonQueueCutUpsert(const KvoTeam& team, const KvoSegment& cut, int index) override {
        m_page._pellar->_queueCutUpsert(team, cut, index);
    }
    void seasonAddPellarInfoNotice(const KvoJson& notice) override {
        // The notice is kept twice: as the latest one, and at the end of the list, where earlier
        // ones remain.
        m_page._pellar->_pellarLastNotice = notice;
        m_page._pellar->_pellarInfoNotices.push_back(notice);
        m_page._requestRebuild();
    }
    void seasonMarkTeamsChanged() override { m_page.hostServer()._markNativeStateChanged(true); }
    QCoro::Task<> seasonPushTeams() override { return m_page.hostServer()._pushTeamsState(); }
    QCoro::Task<> seasonSaveLocalState() override { return m_page.teamLibrary().saveLocalState(true); }
    void seasonAppendLog(const QString& text) override { m_page._appendLog(text); }
    void seasonShowSuccessNotice(const QString& text) override { m_page._showSuccessNotice(text); }
    void seasonShowSnackBar(const QString& text) override { m_page._showSnackBar(text, 4000); }
    void seasonShowProgress(const QString& text, double value) override {
        m_page._showExportProgress(text, value);
    }
    void seasonClearProgress() override { m_page._clearExportProgress(); }

private:
    KorvantoDesktopPageState& m_page;
};

} // namespace

void KorvantoDesktopPageState::_setUpSeasonArchiver() {
    auto host = std::make_unique<KvoSeasonArchivePageHost>(*this);
    // Taken before host is moved from. The move hands over the pointer and leaves the object in
    // place, so the reference stays valid for as long as the archiver keeps ownedHost.
    KvoSeasonArchiveHost& hostRef = *host;
    _seasonArchiver = std::make_unique<KvoSeasonArchiver>(KvoSeasonArchiverDeps{
        .clock = m_deps.clock, .preferences = m_deps.preferences, .host = hostRef, .ownedHost = std::move(host)});
}

void KorvantoDesktopPageState::setSeasonDialogs(KvoSeasonDialogs* dialogs) {
    _seasonArchiver->setDialogs(dialogs);
}
