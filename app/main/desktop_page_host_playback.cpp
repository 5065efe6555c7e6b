// The page's side of the playback: the host the playback sees, and the page's own forwards.
#include "control_center/kvo_team_packages.h"
#include "cut_studio/kvo_cut_capture.h"
#include "audio/kvo_host_playback.h"
#include "main/desktop_page_state.h"
#include "server/kvo_host_server.h"
#include "stage/kvo_brimlo_mode.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_sync.h"

namespace {

using Page = KorvantoDesktopPageState;

// Connects the playback to the rest of the page: teams and files from the library, pushes through
// the host server, events through the Pellar sync, and the state of the stage mode and the cut
// capture. The playback calls in through this interface, while the page and the other hosts call
// the playback directly. Parts are looked up at each call, so the setup order matters only up to
// the moment a method is used. _setUpHostPlayback creates the host and passes it on with the
// shared dependencies.
class KvoHostPlaybackPageHost final : public KvoHostPlaybackHost {
public:
    explicit KvoHostPlaybackPageHost(Page& page) : m_page(page) {}

    bool playbackMounted() const override { return m_page._mounted; }
    bool playbackBootDone() const override { return m_page._bootDone; }
    void playbackRebuild() override { m_page._requestRebuild(); }
    // Kept apart from playbackRebuild so that moving positions can be announced without asking for
    // a rebuild.
    void playbackPositionsMoved() override { m_page._notifyPositions(); }
    void playbackLiveBandsChanged() override { Q_EMIT m_page.mainLiveAnalyzerBandsChanged(); }
    void playbackAppendLog(const QString& text) override { m_page._appendLog(text); }
    // One flag picks between the page's two kinds of notice; false gives the shortcut notice,
    // which is also the kind playbackDismissNotice takes back by its text.
    void playbackShowNotice(const QString& text, bool success) override {
        if (success) {
            m_page._showSuccessNotice(text);
        } else {
            m_page._showShortcutNotice(text);
        }
    }
    void playbackDismissNotice(const QString& text) override { m_page._dismissShortcutNotice(text); }
    void playbackMarkInteraction() override { m_page._markHostInteraction(); }
    void playbackStartUnawaited(QCoro::Task<> task, const QString& failurePrefix) override {
        m_page._startUnawaited(std::move(task), failurePrefix);
    }
    QCoro::Task<> playbackDelay(int delayMs) override { return m_page._pageDelay(delayMs); }
    // A caller can keep the token before an await and compare it afterwards to notice that the
    // selection has changed meanwhile.
    int playbackSelectionToken() const override { return m_page.teamLibrary().selectionToken(); }
    // Either side is enough: with the host's own switch off and the remote one on, the result is
    // true. The remote half is asked only when the host's flag is false.
    bool playbackSplitDeck() const override {
        return m_page._hostDeckSplitMode || m_page._hostServer->remoteDeckSplitMode();
    }

    // Returns a reference to the library's list and no copy, so it should not be kept across a
    // change of the teams or across an await.
    const KvoTeamList& playbackTeams() const override { return m_page.teamLibrary().teams(); }
    std::optional<QString> playbackCurrentTeamId() const override { return m_page.teamLibrary().currentId(); }
    std::optional<KvoTeam> playbackCurrentTeam() const override { return m_page.teamLibrary().currentTeam(); }
    std::optional<KvoTeam> playbackTeamById(const std::optional<QString>& id) const override {
        return m_page.teamLibrary().teamById(id);
    }
    // The transform gets the old team and its result takes the whole place of that team, so it
    // must carry over whatever should stay. An id that matches nothing changes nothing.
    void playbackUpdateTeams(const QString& teamId,
                             const std::function<KvoTeam(const KvoTeam&)>& transform) override {
        // Edits the entries in place and does not stop at the first match: if two entries share
        // the id, both are transformed. The transform runs inside the loop and must not add or
        // remove teams, since that would disturb the iteration.
        for (KvoTeam& team : m_page.teamLibrary().editTeams()) {
            if (team.id() == teamId) {
                team = transform(team);
            }
        }
    }
    void playbackReplaceCurrentTeam(const KvoTeam& team) override {
        m_page.teamLibrary().replaceCurrentTeam(team);
    }
    // Answers at once, in contrast to playbackResolveFile, which returns a task to await and also
    // accepts an absent reference.
    std::optional<QString> playbackResolveFileNow(const QString& reference) override {
        return m_page.teamLibrary().resolveLibraryFileNow(reference);
    }
    QCoro::Task<std::optional<QString>> playbackResolveFile(std::optional<QString> reference) override {
        return m_page.teamLibrary().resolveLibraryFile(std::move(reference));
    }
    void playbackLookAgainAtMissedFiles() override { m_page.teamLibrary().lookAgainAtMissedFiles(); }
    std::optional<QString> playbackRuntimeDir() const override {
        // The search runs only while no directory is known. Its result is returned but not stored
        // here, so a later call may search again.
        return m_page._runtimeDir ? m_page._runtimeDir : m_page._findRuntimeDir();
    }
    QCoro::Task<QStringList> playbackFindSpecialTracks(QString kind) override {
        return m_page.teamLibrary().findSpecialTracks(std::move(kind));
    }
    QCoro::Task<QList<KvoCadenzoTrackEntry>> playbackListCadenzoFiles(QString folder) override {
        return m_page.teamLibrary().listCadenzoFiles(std::move(folder));
    }
    QCoro::Task<QString> playbackCopyCadenzoTrack(QString pickedFile, KvoTeam team) override {
        return m_page.teamLibrary().copyPickedCadenzoTrackToLocalStore(std::move(pickedFile),
                                                                       std::move(team));
    }
    QString playbackRelativeTrackPath(const QString& file) const override {
        return m_page.teamLibrary().relativeTrackPath(file);
    }
    void playbackRememberLibraryFile(const QString& reference, const QString& file) override {
        m_page.teamLibrary().rememberResolvedFile(reference, file);
    }
    // Raw pointers without a transfer of ownership, here and for the file picker.
    KvoCadenzoPicker* playbackCadenzoPicker() const override { return m_page.cadenzoPicker(); }
    KvoFilePicker* playbackFilePicker() const override { return m_page.filePicker(); }
    // Goes through the team packages' queue instead of importing directly, so packages that come
    // in this way share that one entry point.
    QCoro::Task<> playbackImportIncomingPackage(QString path, QString name) override {
        return m_page._teamPackages->_incomingTeamPackageQueue()._handleIncomingTeamPackage(std::move(path),
                                                                                            std::move(name));
    }

    QCoro::Task<> playbackPushState() override { return m_page.hostServer()._pushPlaybackState(); }
    // The throttled push returns nothing to await; a caller that must wait for the push uses
    // playbackPushState.
    void playbackPushStateThrottled() override { m_page.hostServer()._pushPlaybackStateThrottled(); }
    void playbackScheduleVolumePush(const std::optional<QString>& teamId) override {
        m_page.hostServer()._scheduleVolumePush(teamId);
    }
    QCoro::Task<> playbackPushTeams() override { return m_page.hostServer()._pushTeamsState(); }
    QCoro::Task<> playbackSaveLocalState() override { return m_page.teamLibrary().saveLocalState(); }
    void playbackQueueEvent(const QString& type, const KvoJson& payload, const QString& teamId) override {
        m_page._pellar->_queuePellarEvent(type, payload, teamId);
    }
    void playbackNoteFieldEdit(const QString& field, const QString& teamId) override {
        m_page._pellar->_notePellarLocalFieldEdit(field, teamId);
    }

    bool playbackCompetitionMode() const override { return m_page._competitionMode(); }
    // The calls on the competition track go straight to the stage mode, which must exist by then,
    // while the mode itself is asked through the page.
    bool playbackCompetitionTrackReady() const override { return m_page._brimlo->_competitionTrackReady(); }
    QCoro::Task<> playbackPrepareCompetitionTrack() override {
        return m_page._brimlo->_prepareCompetitionTrack();
    }
    void playbackInvalidateCompetitionTrack() override { m_page._brimlo->_invalidateCompetitionTrackReady(); }
    // Empty means that no capture is running. A start at position 0 is still a value, so test for
    // presence and not for a number above zero.
    std::optional<std::int64_t> playbackCutCaptureStart() const override {
        return m_page._cutCapture->captureStart();
    }
    // Both choices are left to the playback: an end position of its own, or none, and whether to
    // pause. The remote command in the server's host fixes them to no end position and no pause.
    QCoro::Task<> playbackFinishCutCapture(std::optional<std::int64_t> endOverride,
                                           bool pausePlayback) override {
        return m_page._cutCapture->_finishCutCapture(endOverride, pausePlayback);
    }

private:
    Page& m_page;
};

} // namespace

// The waveform cache is a pointer in the page's dependencies and is dereferenced here, so it must
// be set before this runs. The names in the braces have to keep the order in which
// KvoHostPlaybackDeps declares them.
void KorvantoDesktopPageState::_setUpHostPlayback() {
    _hostPlayback =
        std::make_unique<KvoHostPlayback>(KvoHostPlaybackDeps{.clock = m_deps.clock,
                                                              .preferences = m_deps.preferences,
                                                              .random = m_deps.random,
                                                              .audioEngine = m_deps.audioEngine,
                                                              .waveformCache = *m_deps.waveformCache,
                                                              .channels = m_deps.channels},
                                          std::make_unique<KvoHostPlaybackPageHost>(*this));
}

// Asks the playback for its engine instead of reading the page's dependencies, so it can be used
// only after the setup.
KvoAudioEngine& KorvantoDesktopPageState::audioEngine() const {
    return _hostPlayback->audioEngine();
}

// The values belonging to mainLiveAnalyzerBandsChanged, the signal that playbackLiveBandsChanged
// emits. The list is returned by value and does not follow later changes.
QList<double> KorvantoDesktopPageState::_mainLiveAnalyzerBands() const {
    return _hostPlayback->_mainLiveAnalyzerBands();
}
