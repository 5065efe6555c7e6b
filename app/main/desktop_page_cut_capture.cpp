// The page's side of the eight-count marking and the live cut capture: the host they see, and the
// forwards of the views' calls.
#include "audio/kvo_host_playback.h"
#include "cut_studio/kvo_cut_capture.h"
#include "main/desktop_page_state.h"
#include "sync/kvo_pellar_sync.h"
#include "server/kvo_host_server.h"
#include "store/kvo_team_library.h"

namespace {

// Gives the cut capture its view of the page: the current team and the main track's position from
// the library and the playback, and ways to start or pause sound, show notices and pass on a
// finished change. Replacing the team, queueing a sync event and pushing to the server are
// separate calls, so the capture has to make each one it needs. _setUpCutCapture creates the host
// and gives it to the capture, which the page then owns.
class KvoCutCapturePageHost final : public KvoCutCaptureHost {
public:
    explicit KvoCutCapturePageHost(KorvantoDesktopPageState& page) : m_page(page) {}

    bool cutCaptureMounted() const override { return m_page._mounted; }
    void cutCaptureRebuild() override { m_page._requestRebuild(); }
    void cutCaptureMarkInteraction() override { m_page._markHostInteraction(); }
    std::optional<KvoTeam> cutCaptureCurrentTeam() const override {
        return m_page.teamLibrary().currentTeam();
    }
    std::optional<QString> cutCaptureCurrentId() const override { return m_page.teamLibrary().currentId(); }
    std::optional<KvoTeam> cutCaptureTeamById(const QString& id) const override {
        return m_page.teamLibrary().teamById(id);
    }
    // Position and duration are read from the playback state at each call, so two calls around an
    // await can give different values.
    std::int64_t cutCaptureMainPosition() const override {
        return m_page.hostPlayback().state()._mainPosition;
    }
    std::int64_t cutCaptureMainDuration() const override {
        return m_page.hostPlayback().state()._mainDuration;
    }
    bool cutCaptureMainPlaying() const override { return m_page.hostPlayback().state()._mainPlaying; }
    // Leaves out the main track, which cutCaptureMainPlaying answers for. A set cut index or
    // extra-track id counts even while nothing sounds: with an active cut index of 2 and the three
    // flags false, the answer is still true.
    bool cutCaptureOtherPlaybackActive() const override {
        const KvoHostPlaybackState& playback = m_page.hostPlayback().state();
        return playback._isCzPlaying || playback._extraTrackPlaying || playback._specialPlaying ||
               playback._activeCutIndex.has_value() || playback._activeExtraTrackId.has_value();
    }
    // Passes true explicitly, whereas the server's hostPlayMain leaves this argument to its
    // default, so the two starts need not behave alike.
    QCoro::Task<> cutCapturePlayMain() override { return m_page.hostPlayback()._playMain(true); }
    QCoro::Task<> cutCapturePausePlayback() override {
        return m_page.hostPlayback()._pausePlaybackWithoutReset();
    }
    void cutCaptureShowNotice(const QString& text) override { m_page._showShortcutNotice(text); }
    void cutCaptureShowSuccessNotice(const QString& text) override { m_page._showSuccessNotice(text); }
    QString cutCaptureServerId() const override { return m_page._pellar->_pellarServerId; }
    // Changes the library's team and does nothing more here; the queue and push calls below are
    // what carry a change further.
    void cutCaptureReplaceCurrentTeam(const KvoTeam& team) override {
        m_page.teamLibrary().replaceCurrentTeam(team);
    }
    void cutCaptureQueueEvent(const QString& type, const KvoJson& payload, const QString& teamId) override {
        m_page._pellar->_queuePellarEvent(type, payload, teamId);
    }
    void cutCaptureQueueCutUpsert(const KvoTeam& team, const KvoSegment& cut, int index) override {
        m_page._pellar->_queueCutUpsert(team, cut, index);
    }
    QCoro::Task<> cutCapturePushTeams() override { return m_page.hostServer()._pushTeamsState(); }
    QCoro::Task<> cutCapturePushPlayback() override { return m_page.hostServer()._pushPlaybackState(); }
    void cutCaptureStartUnawaited(QCoro::Task<> task, const QString& failurePrefix) override {
        m_page._startUnawaited(std::move(task), failurePrefix);
    }

private:
    KorvantoDesktopPageState& m_page;
};

} // namespace

// The deck switch, the cuts panel and the hosts of the playback and the server dereference
// _cutCapture directly, so this must have run before any of them is used.
void KorvantoDesktopPageState::_setUpCutCapture() {
    _cutCapture =
        std::make_unique<KvoCutCapture>(m_deps.clock, m_deps.random, std::make_unique<KvoCutCapturePageHost>(*this));
}
