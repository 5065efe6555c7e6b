// The page's side of the stage mode: the host the mode sees, and the page's forwards to it.
#include "desktop_page_brimlo.h"

#include "audio/kvo_host_playback.h"
#include "cut_studio/kvo_cut_capture.h"
#include "stage/kvo_competition_sheets.h"
#include "main/desktop_page_state.h"
#include "main/kvo_task_failure_texts.h"
#include "server/kvo_host_server.h"
#include "stage/kvo_brimlo_mode.h"
#include "store/kvo_team_library.h"

namespace {

// Adapts the page to the interface the stage mode works through. Queries read the page's state
// anew on each call instead of keeping a copy, and actions are forwarded to the playback, server,
// library or page. The sheets are the one thing handed over after construction.
class KvoBrimloPageHost final : public KvoBrimloHost {
public:
    explicit KvoBrimloPageHost(KorvantoDesktopPageState& page) : m_page(page) {}

    // The sheets are not owned. Passing nullptr detaches them, which has to happen before they are
    // destroyed; from then on both questions to the user give nullopt.
    void setSheets(KvoCompetitionSheets* sheets) { m_sheets = sheets; }

    bool brimloMounted() const override { return m_page._mounted; }
    void brimloRebuild() override { m_page._requestRebuild(); }
    std::optional<KvoTeam> brimloCurrentTeam() const override { return m_page.teamLibrary().currentTeam(); }
    std::optional<QString> brimloLoadedMainPath() const override {
        return m_page.hostPlayback().state()._loadedMainPath;
    }
    bool brimloMainPlaying() const override { return m_page.hostPlayback().state()._mainPlaying; }
    bool brimloIdle() const override { return !m_page.hostPlayback()._stagePlaybackActive(); }
    bool brimloCutCaptureRunning() const override { return m_page._cutCapture->captureStart().has_value(); }
    int brimloMainVolume() const override { return m_page.hostPlayback().state()._volMain; }
    // Armed means chosen but not playing: an active id is set while _extraTrackPlaying is false.
    // Once the track plays, this turns false although the id is still there.
    bool brimloExtraTrackArmed() const override {
        return m_page.hostPlayback().state()._activeExtraTrackId.has_value() &&
               !m_page.hostPlayback().state()._extraTrackPlaying;
    }
    // Clears the choice only; it stops no player and requests no rebuild.
    void brimloDisarmExtraTrack() override { m_page.hostPlayback().state()._activeExtraTrackId.reset(); }

    QCoro::Task<bool> brimloPrepareMainTrackAudio() override {
        return m_page.hostPlayback()._prepareCurrentMainTrackAudio();
    }
    QCoro::Task<bool> brimloEnsureMainTrackLoaded() override {
        return m_page.hostPlayback()._ensureMainTrackLoaded();
    }
    QCoro::Task<> brimloPlayMain() override { return m_page.hostPlayback()._playMain(); }
    QCoro::Task<> brimloPauseWithoutReset() override {
        return m_page.hostPlayback()._pausePlaybackWithoutReset();
    }
    QCoro::Task<> brimloResetMain() override { return m_page.hostPlayback()._resetMain(); }
    QCoro::Task<> brimloPushPlaybackState() override { return m_page.hostServer()._pushPlaybackState(); }
    void brimloSelectTeam(const QString& teamId) override { m_page.teamLibrary().selectTeam(teamId); }
    void brimloShowNotice(const QString& text) override { m_page._showShortcutNotice(text); }
    // A desktop has no system music volume for the stage to show or watch.
    void brimloRefreshSystemMusicVolume() override {}
    void brimloStopSystemVolumeWatch() override {}
    void brimloSetPlayerVolumes(double volume) override {
        // Both players get the same volume. The tasks are not awaited, so this returns without
        // waiting for either to finish, and a failure of one does not keep the other from
        // starting.
        m_page._startUnawaited(m_page.hostPlayback().mainPlayer()->setVolume(volume), kvoPlayerVolumeFailure);
        m_page._startUnawaited(m_page.hostPlayback().extraTrackPlayer()->setVolume(volume),
                               kvoPlayerVolumeFailure);
    }
    void brimloShowPortraitPanel(bool cuts) override {
        // Only records which panel is wanted; no rebuild is requested here.
        m_page._hostPortraitPanel = cuts ? KvoHostPanel::cuts : KvoHostPanel::player;
    }

    QCoro::Task<std::optional<bool>> brimloConfirmExit(bool mainPlaying) override {
        // Without sheets the question is never put, and nullopt keeps that apart from an answer of
        // false.
        if (!m_sheets) {
            co_return std::nullopt;
        }
        co_return co_await m_sheets->confirmExit(mainPlaying);
    }
    QCoro::Task<std::optional<QString>> brimloChooseTeam() override {
        if (!m_sheets) {
            co_return std::nullopt;
        }
        co_return co_await m_sheets->chooseTeam(m_page.teamLibrary().teams(),
                                                m_page.teamLibrary().currentId());
    }
    void brimloStartUnawaited(QCoro::Task<> task, const QString& failurePrefix) override {
        // A QCoro::Task can be moved but not copied, so the caller gives the task up to the page
        // here.
        m_page._startUnawaited(std::move(task), failurePrefix);
    }

private:
    // Held by reference, so the page must outlive the mode that owns this host.
    KorvantoDesktopPageState& m_page;
    KvoCompetitionSheets* m_sheets = nullptr;
};

} // namespace

// The mode takes ownership of the host, which starts without sheets; kvoSetDesktopPageBrimloSheets
// reaches it later through mode.host().
std::unique_ptr<KvoBrimloMode> kvoMakeDesktopPageBrimlo(KorvantoDesktopPageState& page) {
    return std::make_unique<KvoBrimloMode>(std::make_unique<KvoBrimloPageHost>(page));
}

void kvoSetDesktopPageBrimloSheets(KvoBrimloMode& mode, KvoCompetitionSheets* sheets) {
    // The cast gives nullptr for a mode built on another kind of host, and such a mode is left
    // unchanged.
    if (auto* host = dynamic_cast<KvoBrimloPageHost*>(&mode.host())) {
        host->setSheets(sheets);
    }
}

bool KorvantoDesktopPageState::_competitionMode() const {
    return _brimlo->_competitionMode;
}

void KorvantoDesktopPageState::_setBrimloForceMaxVolume(bool value) {
    // The member changes before the rebuild is requested so that the rebuild sees the new value;
    // the preference is written last.
    _brimloForceMaxVolume = value;
    _requestRebuild();
    m_deps.preferences.setBool(QStringLiteral("kvo_brimlo_force_max_volume"), value);
}
