// The page's side of the host server: the host the server sees, and the forwards of the page's
// hooks and the views' calls.
#include "audio/kvo_host_playback.h"
#include "control_center/kvo_control_center.h"
#include "control_center/kvo_team_packages.h"
#include "cut_studio/kvo_cut_capture.h"
#include "cut_studio/kvo_cut_list.h"
#include "server/kvo_host_server.h"
#include "main/desktop_page_state.h"
#include "server/kvo_http_server_response.h"
#include "stage/kvo_brimlo_mode.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_sync.h"

namespace {

using Page = KorvantoDesktopPageState;

// Carries what the host server needs of the page, and what remote commands do to it, to the part
// responsible for each. Reads gather teams, playback, stage and sync state; commands go to the
// same methods the playback, the stage mode and the cut capture offer locally. Logic of its own
// sits where several parts must act in order: filling the state document, reacting to a playback
// change, updating the played extra tracks and replacing a team from a remote. _setUpHostServer
// creates it after which the server holds it, so the parts named here must exist before the server
// calls them.
class KvoHostServerPageHost final : public KvoHostServerHost {
public:
    explicit KvoHostServerPageHost(Page& page) : m_page(page) {}

    bool hostMounted() const override { return m_page._mounted; }
    bool hostBootDone() const override { return m_page._bootDone; }
    // Lets the server tell a library that is still to be loaded from one that simply has no teams.
    bool hostLibraryLoadPending() const override { return m_page._libraryLoadPending; }
    void hostRebuild() override { m_page._requestRebuild(); }
    void hostAppendLog(const QString& text) override { m_page._appendLog(text); }
    void hostShowNotice(const QString& text) override { m_page._showShortcutNotice(text); }
    void hostMarkInteraction() override { m_page._markHostInteraction(); }
    void hostStartUnawaited(QCoro::Task<> task, const QString& failurePrefix) override {
        m_page._startUnawaited(std::move(task), failurePrefix);
    }

    // A reference to the library's own list. Code that wants to change entries copies the list
    // first, as hostReplaceTeamFromRemote does, and should not hold the reference across an await.
    const KvoTeamList& hostTeams() const override { return m_page.teamLibrary().teams(); }
    std::optional<KvoTeam> hostCurrentTeam() const override { return m_page.teamLibrary().currentTeam(); }
    std::optional<KvoTeam> hostTeamById(const QString& id) const override {
        return m_page.teamLibrary().teamById(id);
    }
    std::optional<QString> hostRuntimeDir() const override {
        return m_page.teamLibrary().runtimeDirOrSearch();
    }
    QString hostLibraryRoot() const override { return m_page.teamLibrary().localLibraryRoot(); }
    QCoro::Task<> hostSaveLocalState() override { return m_page.teamLibrary().saveLocalState(); }
    // Separate from hostSaveLocalState because the caller here wants to learn of a failed save;
    // the choice between the two decides how a failure reaches the server.
    QCoro::Task<> hostSaveLocalStateOrFail() override { return m_page.teamLibrary().saveLocalStateOrFail(); }
    QCoro::Task<> hostWriteWaitingLocalSave() override {
        return m_page.teamLibrary().writeWaitingLocalSave();
    }
    void hostApplyStateData(const KvoJson& document, const QString& sourceLabel) override {
        m_page.teamLibrary().applyStateData(document, sourceLabel);
    }
    // Returns the library's verdict on the pushed body, whereas hostApplyStateData above reports
    // nothing back.
    bool hostApplyPushedState(const KvoJson& body) override {
        return m_page.teamLibrary().applyPushedState(body);
    }
    // Fills the caller's structure field by field from the library, the playback, the capture and
    // the stage mode. There is no await in between, so on the page's thread the values belong to
    // one moment. Pruning comes first because the played ids are read at the end, and expired
    // marks would otherwise still be written.
    void hostFillStateDocument(KvoStateDocumentInput& in) override {
        // Whether a played extra track gets its mark is decided by the playback engine's
        // _markExtraTrackPlayedIfNeeded, which joins here with the players.
        m_page.hostPlayback()._prunePlayedExtraTracks();
        in.pellarSelectedTeamIds = m_page._pellar->_loadPellarSelectedTeamIds();
        // The teams are written from the kept team text; the payload holds an empty list in their place.
        in.payload = m_page.teamLibrary().localStatePayloadWithTeams(KvoTeamList());
        // A reference to the live state, valid here because nothing below hands control away
        // before the last field is read.
        const KvoHostPlaybackState& playback = m_page.hostPlayback().state();
        in.mainPlaying = playback._mainPlaying;
        in.extraTrackPlaying = playback._extraTrackPlaying;
        in.czPlaying = playback._isCzPlaying;
        in.specialPlaying = playback._specialPlaying;
        in.activeOverlay = playback._activeOverlay;
        in.mainPosition = playback._mainPosition;
        in.mainDuration = playback._mainDuration;
        // The absence of an error becomes an empty string, so the document's input does not
        // distinguish it from an error with an empty text.
        in.mainTrackError = playback._mainTrackError.value_or(QString());
        // Stays optional: an empty value means no capture, while 0 is a capture that began at the
        // start of the track.
        in.cutCaptureStart = m_page._cutCapture->captureStart();
        in.extraTrackPosition = playback._extraTrackPosition;
        in.extraTrackDuration = playback._extraTrackDuration;
        in.czPosition = playback._czPosition;
        in.czDuration = playback._czDuration;
        // Taken from the stage mode's own fields, so the mode and its cue come from the same
        // source.
        in.competitionMode = m_page._brimlo->_competitionMode;
        in.competitionCueActive = m_page._brimlo->_competitionCueActive;
        in.activeCutIndex = playback._activeCutIndex;
        in.activeExtraTrackId = playback._activeExtraTrackId;
        in.extraTrackFadeOutSeconds = playback._extraTrackFadeOutSeconds;
        // Takes the first half of each entry, the id, and leaves the rest out. The ids are
        // appended and the list is not cleared, so the input has to arrive fresh: filling the same
        // one twice with two played tracks would give four ids.
        for (const auto& entry : playback._playedExtraTracks.entries()) {
            in.playedExtraTrackIds.append(entry.first);
        }
    }
    void hostCurrentTeamPublished(const QString& teamId) override {
        m_page.teamLibrary().currentTeamPublished(teamId);
    }

    // True for any of the four players. With just an extra track running this is true while
    // hostMainOrCadenzoPlays is false, so the two cannot stand in for each other.
    bool hostSomethingPlays() const override {
        const KvoHostPlaybackState& playback = m_page.hostPlayback().state();
        return playback._mainPlaying || playback._extraTrackPlaying || playback._isCzPlaying ||
               playback._specialPlaying;
    }
    bool hostMainOrCadenzoPlays() const override {
        const KvoHostPlaybackState& playback = m_page.hostPlayback().state();
        return playback._mainPlaying || playback._isCzPlaying;
    }
    // Both activity times are given in microseconds, as the names say; a caller comparing them
    // with the present must use the same clock and unit.
    std::int64_t hostLastInteractionMicros() const override { return m_page._lastHostInteraction; }
    std::int64_t hostLastPlaybackActivityMicros() const override {
        return m_page.hostPlayback().lastPlaybackActivity();
    }
    // Called after a change of the playback to take up work that was held back while something
    // played. The two halves are independent: the warm-up waits for the stage playback to end, the
    // sync work for its own, separate busy test, so one can go ahead while the other still waits.
    void hostPlaybackChanged() override {
        // The second condition keeps this from resuming a warm-up that was not paused, since the
        // method can run at many changes.
        if (!m_page.hostPlayback()._stagePlaybackActive() && m_page.hostPlayback().mainTrackWarmupPaused()) {
            m_page.hostPlayback()._resumeMainTrackWarmupAfterPlayback();
        }
        if (!m_page.hostPlayback()._pellarPlaybackBusy()) {
            // Skips starting a task when nothing was deferred. The task is not awaited, so a new
            // playback may begin before it gets through; its name shows that it applies events
            // only if idle.
            if (!m_page._pellar->_pellarDeferredEvents.empty()) {
                m_page._startUnawaited(m_page._pellar->_applyDeferredPellarEventsIfIdle(),
                                       QStringLiteral("Pellar-Events konnten nicht angewendet werden: "));
            }
            // Scheduled whether or not there were deferred events, because a notice may be waiting
            // on its own.
            m_page._pellar->_schedulePellarNotice();
        }
    }
    // Marks first and prunes afterwards, so that the pruning also looks at a mark made just now.
    // hostFillStateDocument prunes without marking, which keeps reading the state from adding
    // marks.
    void hostUpdatePlayedExtraTracks() override {
        m_page.hostPlayback()._markExtraTrackPlayedIfNeeded();
        m_page.hostPlayback()._prunePlayedExtraTracks();
    }

    QString hostPellarServerId() const override { return m_page._pellar->_pellarServerId; }
    void hostQueuePellarEvent(const QString& type, const KvoJson& payload, const QString& teamId) override {
        m_page._pellar->_queuePellarEvent(type, payload, teamId);
    }
    void hostQueueCutUpsert(const KvoTeam& before, const KvoSegment& cut, int index) override {
        m_page._pellar->_queueCutUpsert(before, cut, index);
    }
    void hostSchedulePellarEventSync() override { m_page._pellar->_schedulePellarEventSync(); }
    // Starts the sync and returns at once; a failure goes to the page's handling of unawaited
    // tasks with this prefix and not to the caller.
    void hostStartPellarSync() override {
        m_page._startUnawaited(m_page._pellar->_runPellarSync(), QStringLiteral("Pellar fehlgeschlagen: "));
    }
    QCoro::Task<std::vector<KvoJson>> hostPellarSongDescriptors() override {
        return m_page._pellar->_pellarSongDescriptors();
    }
    KvoJson hostPellarEventsDocument() const override { return m_page._pellar->_pellarEventsDocument(); }
    KvoJson hostPellarSyncDebugDocument() const override {
        return m_page._pellar->_pellarSyncDebugDocument();
    }
    // An absent peer stays distinct from an empty string, and the decision on the sender is the
    // sync's alone. Accepting a sender and receiving its events are separate calls, so the caller
    // has to ask this first if the answer is to matter.
    QCoro::Task<bool> hostPellarBatchSenderAccepted(QString sourceServerId,
                                                    std::optional<QString> peer) override {
        return m_page._pellar->_pellarBatchSenderAccepted(std::move(sourceServerId), std::move(peer));
    }
    QCoro::Task<KvoJson> hostReceivePellarEvents(KvoJson body, std::optional<QString> peer) override {
        return m_page._pellar->_receivePellarEvents(std::move(body), std::move(peer));
    }
    // The expected hash and revision go along with the team and slot, so the sync can compare them
    // with the song it has when it builds the response.
    QCoro::Task<KvoHttpServerResponse> hostPellarSongResponse(QString teamId, QString slot,
                                                              QString expectedHash,
                                                              QString expectedRevision) override {
        return m_page._pellar->_pellarSongResponse(std::move(teamId), std::move(slot),
                                                   std::move(expectedHash), std::move(expectedRevision));
    }

    QCoro::Task<KvoBuiltTeamPackage> hostBuildTeamPackage(std::optional<QStringList> teamIds) override {
        return m_page._teamPackages->_buildTeamPackage(std::move(teamIds));
    }
    // The import's last argument is fixed to false here, so a remote caller cannot choose it. The
    // result comes back as JSON for the server to use.
    QCoro::Task<KvoJson> hostImportTeamPackage(QString file, QString sourceLabel) override {
        return m_page._teamPackages->_importTeamZipBytes(std::move(file), std::move(sourceLabel), false);
    }

    // Puts the given team in place of the entries with its id. For ids A, B, B and a new B,
    // everyMatch false changes only the second entry, while true changes the second and third. An
    // unknown id adds nothing, yet the list is still set again and a rebuild requested.
    void hostReplaceTeamFromRemote(const KvoTeam& team, bool everyMatch, bool endReorderMode) override {
        // Works on a copy, so the library's list stays untouched until the finished list is handed
        // over in one step.
        KvoTeamList next = m_page.teamLibrary().teams();
        for (KvoTeam& entry : next) {
            if (entry.id() == team.id()) {
                entry = team;
                if (!everyMatch) {
                    break;
                }
            }
        }
        // Goes through the cut list instead of setting the library's teams directly, so its
        // handling of a replaced list takes part as well.
        m_page._cutList->_replaceTeamList(std::move(next));
        // Can only end the reorder mode; with false the flag keeps whatever value it has.
        if (endReorderMode) {
            m_page._cutList->_segmentReorderMode = false;
        }
        // Comes last so that the rebuild sees both the new teams and the changed mode.
        m_page._requestRebuild();
    }

    QCoro::Task<> hostToggleFullscreen() override { return m_page._toggleFullscreen(); }
    void hostOpenControlCenter() override { m_page._openControlCenter(); }
    // Uses the control center's own method for a remote close, where opening shares the page's
    // local entry point.
    void hostCloseControlCenter() override { m_page._controlCenter->_closeControlCenterFromRemote(); }
    void hostSelectTeam(const QString& teamId) override { m_page.teamLibrary().selectTeam(teamId); }
    void hostSelectMainProgram(const QString& teamId, const QString& programId) override {
        m_page.teamLibrary().selectMainProgram(teamId, programId);
    }
    QCoro::Task<> hostPlayMain() override { return m_page.hostPlayback()._playMain(); }
    // The caller decides whether the main track keeps its position; the flag is passed on
    // unchanged.
    QCoro::Task<> hostPausePlayback(bool preserveMainPosition) override {
        return m_page.hostPlayback()._pausePlaybackGlobal(preserveMainPosition);
    }
    QCoro::Task<> hostResetMain() override { return m_page.hostPlayback()._resetMain(); }
    QCoro::Task<> hostSeekMain(std::int64_t positionMicros) override {
        return m_page.hostPlayback()._seekMain(positionMicros);
    }
    QCoro::Task<> hostStartCutCapture() override { return m_page._cutCapture->_startCutCapture(); }
    // Gives no end position and asks for no pause, so a capture finished from a remote leaves the
    // main track running as far as this call is concerned.
    QCoro::Task<> hostFinishCutCapture() override {
        return m_page._cutCapture->_finishCutCapture(std::nullopt, false);
    }
    int hostMainVolume() const override { return m_page.hostPlayback().state()._volMain; }
    // The team id is optional and passed on as it is, so a remote can name the team its volume is
    // meant for; the playback settles what an absent id means. The Cadenzo volume works the same
    // way.
    void hostSetMainVolume(int value, std::optional<QString> teamId) override {
        m_page.hostPlayback()._setMainVolume(value, std::move(teamId));
    }
    QCoro::Task<> hostSetExtraTrackFadeOutSeconds(int seconds) override {
        return m_page.hostPlayback()._setExtraTrackFadeOutSeconds(seconds);
    }
    QCoro::Task<> hostSetExtraTrackPlayedThresholdPercent(int percent) override {
        return m_page.hostPlayback()._setExtraTrackPlayedThresholdPercent(percent);
    }
    QCoro::Task<> hostSetExtraTrackPlayedVisibleMinutes(int minutes) override {
        return m_page.hostPlayback()._setExtraTrackPlayedVisibleMinutes(minutes);
    }
    QCoro::Task<> hostPlayCadenzo() override { return m_page.hostPlayback()._playCadenzo(); }
    QCoro::Task<> hostResetCadenzo() override { return m_page.hostPlayback()._resetCadenzo(); }
    int hostCadenzoVolume() const override { return m_page.hostPlayback().state()._volCz; }
    void hostSetCadenzoVolume(int value, std::optional<QString> teamId) override {
        m_page.hostPlayback()._setCzVolume(value, std::move(teamId));
    }
    QString hostCadenzoRepeat() const override { return m_page.hostPlayback().state()._czRepeat; }
    void hostSetCadenzoRepeat(const QString& repeat) override { m_page.hostPlayback()._setCzRepeat(repeat); }
    QCoro::Task<> hostPickCadenzoTrack() override { return m_page.hostPlayback()._pickCadenzoTrack(); }
    void hostClearCadenzoTrack() override { m_page.hostPlayback()._clearCadenzoTrack(); }
    QCoro::Task<> hostPlayCut(int index) override { return m_page.hostPlayback()._playCut(index); }
    QCoro::Task<> hostFinishActiveCut() override { return m_page.hostPlayback()._finishActiveCut(); }
    // The track is moved into the playback's task, as in the two calls below, because this
    // function's parameter ends on return while the task may still be running.
    QCoro::Task<> hostPlayExtraTrack(KvoExtraTrack track) override {
        return m_page.hostPlayback()._playExtraTrack(std::move(track));
    }
    QCoro::Task<> hostFadeOutExtraTrack(KvoExtraTrack track) override {
        return m_page.hostPlayback()._fadeOutExtraTrack(std::move(track));
    }
    QCoro::Task<> hostResetExtraTrack(KvoExtraTrack track) override {
        return m_page.hostPlayback()._resetExtraTrack(std::move(track));
    }
    QCoro::Task<> hostTogglePauseResetMode() override {
        return m_page.hostPlayback()._togglePauseResetMode();
    }
    bool hostCompetitionMode() const override { return m_page._competitionMode(); }
    void hostEnterCompetitionMode() override { m_page._brimlo->_enterCompetitionMode(); }
    // The way out meant for remotes, separate from a local exit, and a task the caller can await;
    // entering is immediate and returns nothing.
    QCoro::Task<> hostExitCompetitionMode() override {
        return m_page._brimlo->_exitCompetitionModeFromRemote();
    }
    void hostOpenCompetitionCuts() override { m_page._brimlo->_openCompetitionCuts(); }
    void hostOpenCompetitionCadenzo() override { m_page._brimlo->_openCompetitionCadenzo(); }
    QCoro::Task<> hostStartCompetitionCue() override { return m_page._brimlo->_startCompetitionCue(); }
    QCoro::Task<> hostEndCompetitionCue() override { return m_page._brimlo->_endCompetitionCue(); }
    QCoro::Task<> hostOpenSpecialMode(QString mode) override {
        return m_page.hostPlayback()._openHostSpecialMode(std::move(mode));
    }
    QCoro::Task<> hostCloseSpecialMode() override { return m_page.hostPlayback()._closeHostSpecialMode(); }
    QCoro::Task<> hostToggleSpecialPlayback() override {
        return m_page.hostPlayback()._toggleHostSpecialPlayback();
    }
    QCoro::Task<> hostResetSpecial() override { return m_page.hostPlayback()._resetHostSpecial(); }
    int hostSpecialIndex() const override { return m_page.hostPlayback().state()._specialIndex; }
    QCoro::Task<> hostSelectSpecial(int index) override {
        return m_page.hostPlayback()._selectHostSpecial(index);
    }
    QCoro::Task<> hostNextSpecial() override { return m_page.hostPlayback()._nextHostSpecial(); }
    // Asks the playback for the volume of the special mode that is active, where the main and
    // Cadenzo volumes are single fields of its state. Setting it can name a mode explicitly.
    int hostSpecialVolume() const override { return m_page.hostPlayback()._activeHostSpecialVolume(); }
    QCoro::Task<> hostSetSpecialVolume(int value, std::optional<QString> mode) override {
        return m_page.hostPlayback()._setHostSpecialVolume(value, std::move(mode));
    }

private:
    Page& m_page;
};

} // namespace

// The power command is moved out of the page's dependencies, so the server is its owner from here
// on. This must therefore run once: a second call would pass on a moved-from value. The page does
// not use that entry afterwards, while the clock, preferences and random source stay shared with
// the other parts.
void KorvantoDesktopPageState::_setUpHostServer() {
    _hostServer = std::make_unique<KvoHostServer>(
        KvoHostServerDeps{.clock = m_deps.clock,
                          .preferences = m_deps.preferences,
                          .random = m_deps.random,
                          .programFilePath = m_deps.programFilePath,
                          .runPowerCommand = std::move(m_deps.runPowerCommand),
                          .interfaceAddresses = m_deps.interfaceAddresses},
        std::make_unique<KvoHostServerPageHost>(*this));
}

// Needs the server to exist, as does _serverRuns below; neither keeps a copy on the page that
// could fall behind.
QString KorvantoDesktopPageState::hostName() const {
    return _hostServer->hostName();
}

// The control center's serverRuns ends here, one step before the server's own answer.
bool KorvantoDesktopPageState::_serverRuns() const {
    return _hostServer->_serverRuns();
}
