// The stage mode on a fake page and the fake clock: readiness of the show track across team and
// program changes, the hold-to-cue sound check, and the ways out of the mode.
#include "kvo_fake_clock.h"
#include "kvo_task_wait.h"

#include "stage/kvo_brimlo_mode.h"
#include "store/kvo_dialog_outcome.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace {

// The name is the id in upper case, so a test that mixed up the two would not match. The track is
// taken as given, which lets a test pass a blank one.
KvoTeam brimloTestTeam(const QString& id, const QString& track) {
    KvoTeam::Fields fields;
    fields.id = id;
    fields.name = id.toUpper();
    fields.track = track;
    return KvoTeam(fields);
}

// The page as the stage mode sees it. Preparing and loading take their time on the clock; a start
// of the main track takes `playStartMs` (preparation, seek chain, load) before the track plays.
class KvoFakeBrimloHost final : public KvoBrimloHost {
public:
    explicit KvoFakeBrimloHost(KvoFakeClock& clock) : m_clock(clock) {}

    // Points back to the mode that owns this host. The fixture sets it after building the mode,
    // because the host has to exist first; brimloSelectTeam uses it without a null check.
    KvoBrimloMode* mode = nullptr;
    bool mounted = true;
    int rebuilds = 0;
    KvoTeamList teams;
    std::optional<QString> currentId;
    std::optional<QString> loadedMainPath;
    bool mainPlaying = false;
    bool extraTrackArmed = false;
    bool captureRunning = false;
    // Counts starts that are still waiting on the clock. While it is above zero the host is not
    // idle, although mainPlaying is still false.
    int startsUnderWay = 0;
    int volMain = 100;
    std::int64_t position = 0; // microseconds
    // With these defaults a full preparation takes 100 + 20 = 120 ms on the fake clock. A
    // playStartMs of 0 lets a start of a ready track finish without the clock moving, so a test
    // can simply wait for it.
    int prepareMs = 100;
    int loadMs = 20;
    int playStartMs = 0;
    QStringList missingTracks; // track references whose file is missing
    int prepareCalls = 0;
    int playCalls = 0;
    int pauseCalls = 0;
    int resetCalls = 0;
    int disarms = 0;
    int pushes = 0;
    int volumeRefreshes = 0;
    int watchStops = 0;
    std::vector<double> playerVolumes;
    // Stays empty until a panel is asked for, which keeps "never shown" apart from "shown without
    // the cuts" (false).
    std::optional<bool> portraitCuts;
    QStringList notices;
    QStringList selections;
    QStringList failures;
    std::vector<bool> exitQuestions; // the mainPlaying each exit question was asked with
    // Holds the outcome of the latest question only, since each new question replaces it. A test
    // answers by completing it, so the question must have been opened first.
    std::shared_ptr<KvoDialogOutcome<bool>> exitAnswer;
    std::shared_ptr<KvoDialogOutcome<QString>> teamAnswer;

    bool brimloMounted() const override { return mounted; }
    void brimloRebuild() override { ++rebuilds; }
    // An id that is unset or matches no team falls back to the first team; the result is empty
    // only when there are no teams.
    std::optional<KvoTeam> brimloCurrentTeam() const override {
        for (const KvoTeam& team : teams) {
            if (currentId && team.id() == *currentId) {
                return team;
            }
        }
        return teams.isEmpty() ? std::nullopt : std::optional<KvoTeam>(teams.first());
    }
    std::optional<QString> brimloLoadedMainPath() const override { return loadedMainPath; }
    bool brimloMainPlaying() const override { return mainPlaying; }
    // An armed extra track or a start under way blocks idleness just as playing music does, so
    // brimloPlayMain refuses in all of these states.
    bool brimloIdle() const override {
        return !mainPlaying && !extraTrackArmed && !captureRunning && startsUnderWay == 0;
    }
    bool brimloCutCaptureRunning() const override { return captureRunning; }
    bool brimloExtraTrackArmed() const override { return extraTrackArmed; }
    void brimloDisarmExtraTrack() override {
        ++disarms;
        extraTrackArmed = false;
    }
    int brimloMainVolume() const override { return volMain; }

    // Takes the team before the delay and compares it with the current one after. If a was current
    // at the start and b is by the end, the answer is false; the same goes for team a whose track
    // changed from a.mp3 to a-final.mp3 meanwhile. A track listed as missing fails too, but only
    // after the full delay.
    QCoro::Task<bool> brimloPrepareMainTrackAudio() override {
        ++prepareCalls;
        const std::optional<KvoTeam> team = brimloCurrentTeam();
        co_await m_clock.delay(prepareMs);
        const std::optional<KvoTeam> now = brimloCurrentTeam();
        co_return team&& now && now->id() == team->id() && now->track() == team->track() &&
            !missingTracks.contains(team->track());
    }
    // The path comes from the team read before the delay. A switch during the load therefore still
    // ends with the old file in the player, and it is up to the mode to notice that the result is
    // stale.
    QCoro::Task<bool> brimloEnsureMainTrackLoaded() override {
        const std::optional<KvoTeam> team = brimloCurrentTeam();
        co_await m_clock.delay(loadMs);
        loadedMainPath = QStringLiteral("/library/") + team->track();
        co_return true;
    }
    QCoro::Task<> brimloPlayMain() override {
        // Counted before the idle check, so refused calls show up too; a playCalls of 0 means the
        // mode never asked.
        ++playCalls;
        if (!brimloIdle()) {
            co_return;
        }
        ++startsUnderWay;
        if (playStartMs > 0) {
            co_await m_clock.delay(playStartMs);
        }
        // Dropped before the readiness check, so a start that gives up because its track is not
        // ready does not leave the host busy for good.
        --startsUnderWay;
        // In the stage mode a track that is not ready gets one more preparation here, and playback
        // starts only if that made it ready. Outside the mode the track plays without this check.
        if (mode && mode->_competitionMode && !mode->_competitionTrackReady()) {
            co_await mode->_prepareCompetitionTrack();
            if (!mode->_competitionTrackReady()) {
                co_return;
            }
        }
        mainPlaying = true;
        // A start lands at 1.5 s rather than 0, so a position of 0 afterwards proves that a reset
        // ran.
        position = 1'500'000;
    }
    QCoro::Task<> brimloPauseWithoutReset() override {
        ++pauseCalls;
        mainPlaying = false;
        co_return;
    }
    QCoro::Task<> brimloResetMain() override {
        ++resetCalls;
        mainPlaying = false;
        position = 0;
        co_return;
    }
    QCoro::Task<> brimloPushPlaybackState() override {
        ++pushes;
        co_return;
    }
    // As the page does in the stage mode: the team becomes current, preparing starts.
    void brimloSelectTeam(const QString& teamId) override {
        selections.append(teamId);
        // The id has to change before the preparation starts, because the preparation reads the
        // current team. Marking comes first as well, so the old readiness is gone before the new
        // work begins.
        currentId = teamId;
        mode->_markSelectionPreparing();
        brimloStartUnawaited(mode->_prepareCompetitionTrack(), QStringLiteral("prepare: "));
    }
    void brimloShowNotice(const QString& text) override { notices.append(text); }
    void brimloRefreshSystemMusicVolume() override { ++volumeRefreshes; }
    void brimloStopSystemVolumeWatch() override { ++watchStops; }
    void brimloSetPlayerVolumes(double volume) override { playerVolumes.push_back(volume); }
    void brimloShowPortraitPanel(bool cuts) override { portraitCuts = cuts; }
    QCoro::Task<std::optional<bool>> brimloConfirmExit(bool playing) override {
        // Recorded before the wait, so a test can check the question as soon as the call has
        // returned with the answer still open.
        exitQuestions.push_back(playing);
        exitAnswer = std::make_shared<KvoDialogOutcome<bool>>();
        auto waiting = kvoWaitFor(exitAnswer);
        co_return co_await waiting;
    }
    QCoro::Task<std::optional<QString>> brimloChooseTeam() override {
        teamAnswer = std::make_shared<KvoDialogOutcome<QString>>();
        auto waiting = kvoWaitFor(teamAnswer);
        co_return co_await waiting;
    }
    void brimloStartUnawaited(QCoro::Task<> task, const QString& failurePrefix) override {
        run(std::move(task), failurePrefix);
    }

private:
    // Task and prefix are taken by value because this coroutine can outlive the call that started
    // it. An exception has no caller to reach here, so its text goes into failures, where a test
    // can look for it.
    QCoro::Task<> run(QCoro::Task<> task, QString prefix) {
        try {
            co_await std::move(task);
        } catch (const std::exception& error) {
            failures.append(prefix + QString::fromUtf8(error.what()));
        }
    }

    KvoFakeClock& m_clock;
};

// A mode over a fake page with teams a, b and c, each with its own track; a is current.
struct KvoBrimloModeFixture {
    // The mode takes ownership of the host and the fixture keeps a plain pointer for the tests.
    // That pointer is valid only as long as the mode lives.
    KvoBrimloModeFixture() {
        auto owned = std::make_unique<KvoFakeBrimloHost>(clock);
        host = owned.get();
        mode = std::make_unique<KvoBrimloMode>(std::move(owned));
        host->mode = mode.get();
        host->teams = {brimloTestTeam(QStringLiteral("a"), QStringLiteral("a.mp3")),
                       brimloTestTeam(QStringLiteral("b"), QStringLiteral("b.mp3")),
                       brimloTestTeam(QStringLiteral("c"), QStringLiteral("c.mp3"))};
        host->currentId = QStringLiteral("a");
    }
    // Pending work ends before the mode goes: open questions as dismissed, waits on the clock.
    ~KvoBrimloModeFixture() {
        // A question that a test has already answered is completed a second time here, so
        // completing twice must be harmless.
        if (host->exitAnswer) {
            host->exitAnswer->complete(std::nullopt);
        }
        if (host->teamAnswer) {
            host->teamAnswer->complete(std::nullopt);
        }
        // 10 s is far longer than the delays the tests set (400 ms at most), so coroutines still
        // waiting on the clock finish while the mode and the host exist. The clock is declared
        // before the mode and so outlives it.
        clock.advance(10'000);
    }
    // Brimlo on and the current team's track ready.
    void enterReady() {
        // The assertion below ends only this helper, not the calling test, which runs on after a
        // failure.
        mode->_enterCompetitionMode();
        clock.advance(host->prepareMs + host->loadMs);
        ASSERT_TRUE(mode->_competitionTrackReady());
    }

    KvoFakeClock clock;
    KvoFakeBrimloHost* host = nullptr;
    std::unique_ptr<KvoBrimloMode> mode;
};

TEST(KvoBrimloModeTest, EnteringPreparesEveryTimeButNotDuringACapture) {
    KvoBrimloModeFixture f;
    f.host->captureRunning = true;
    f.mode->_enterCompetitionMode();
    EXPECT_FALSE(f.mode->_competitionMode);
    EXPECT_EQ(f.host->notices, QStringList{QStringLiteral("Cut-Aufnahme zuerst beenden")});
    EXPECT_EQ(f.host->prepareCalls, 0);

    f.host->captureRunning = false;
    // Set by hand to show that a successful entry clears it.
    f.mode->_competitionLeftForCuts = true;
    f.mode->_enterCompetitionMode();
    EXPECT_TRUE(f.mode->_competitionMode);
    EXPECT_FALSE(f.mode->_competitionLeftForCuts);
    EXPECT_TRUE(f.mode->_competitionPreparing);
    EXPECT_FALSE(f.mode->_competitionTrackReady());
    f.clock.advance(120);
    EXPECT_TRUE(f.mode->_competitionTrackReady());
    EXPECT_EQ(f.mode->_competitionReadyPath, QStringLiteral("/library/a.mp3"));
    // A second entry is not refused: it prepares again. Neither publishes nor touches a volume.
    f.mode->_enterCompetitionMode();
    // The second preparation counts at once, without moving the clock, because it runs up to its
    // first delay during the call. The volume refreshes number two because the refused entry made
    // none.
    EXPECT_EQ(f.host->prepareCalls, 2);
    EXPECT_EQ(f.host->volumeRefreshes, 2);
    EXPECT_EQ(f.host->pushes, 0);
    EXPECT_TRUE(f.host->playerVolumes.empty());
    EXPECT_TRUE(f.host->failures.isEmpty());
}

TEST(KvoBrimloModeTest, TwoFastTeamSwitchesMakeOnlyTheSecondReady) {
    KvoBrimloModeFixture f;
    f.enterReady();
    f.host->brimloSelectTeam(QStringLiteral("b"));
    f.clock.advance(30);
    f.host->brimloSelectTeam(QStringLiteral("c"));
    // b's preparation ends first; its result belongs to an older generation and a stale team.
    f.clock.advance(100);
    EXPECT_TRUE(f.mode->_competitionPreparing);
    EXPECT_FALSE(f.mode->_competitionReadyTeamId.has_value());
    EXPECT_FALSE(f.mode->_competitionTrackReady());
    f.clock.advance(50);
    EXPECT_FALSE(f.mode->_competitionPreparing);
    EXPECT_EQ(f.mode->_competitionReadyTeamId, QStringLiteral("c"));
    EXPECT_EQ(f.mode->_competitionReadyPath, QStringLiteral("/library/c.mp3"));
    EXPECT_TRUE(f.mode->_competitionTrackReady());
}

TEST(KvoBrimloModeTest, AProgramSwitchDuringAPreparationDropsItsResult) {
    KvoBrimloModeFixture f;
    // Without a preparation delay the host's own comparison of teams is over before the track
    // changes. The team id stays a as well, so the mode itself has to drop the outdated result.
    f.host->prepareMs = 0; // the first preparation waits for its load only
    f.host->loadMs = 200;
    f.mode->_enterCompetitionMode();
    f.clock.advance(50);
    // The current team's program (its track) changes; the page invalidates and prepares again.
    f.host->teams[0] = brimloTestTeam(QStringLiteral("a"), QStringLiteral("a-final.mp3"));
    f.host->loadMs = 400;
    f.mode->_invalidateCompetitionTrackReady();
    EXPECT_TRUE(f.mode->_competitionPreparing) << "invalidating leaves preparing alone";
    f.host->brimloStartUnawaited(f.mode->_prepareCompetitionTrack(), QString());
    // The first load began at 0 and ends at 200 ms with a.mp3; the second began at 50 and ends at
    // 450 with a-final.mp3. The end of the first must not clear the preparing flag that belongs to
    // the second.
    f.clock.advance(150); // the first load ends with the old file
    EXPECT_TRUE(f.mode->_competitionPreparing);
    EXPECT_FALSE(f.mode->_competitionTrackReady());
    f.clock.advance(250);
    EXPECT_TRUE(f.mode->_competitionTrackReady());
    EXPECT_EQ(f.mode->_competitionReadyPath, QStringLiteral("/library/a-final.mp3"));
}

TEST(KvoBrimloModeTest, ReadinessFollowsTheLoadedPathAndTheTrack) {
    KvoBrimloModeFixture f;
    f.enterReady();
    // Another load replaced the file in the main player: not ready, though the fields stay.
    f.host->loadedMainPath = QStringLiteral("/library/other.mp3");
    EXPECT_FALSE(f.mode->_competitionTrackReady());
    EXPECT_EQ(f.mode->_competitionReadyPath, QStringLiteral("/library/a.mp3"));
    f.host->loadedMainPath = QStringLiteral("/library/a.mp3");
    EXPECT_TRUE(f.mode->_competitionTrackReady());

    // A team without a track: the preparation ends at once, nothing is asked of the player.
    f.host->teams[1] = brimloTestTeam(QStringLiteral("b"), QStringLiteral("  "));
    f.host->currentId = QStringLiteral("b");
    const int calls = f.host->prepareCalls;
    kvoWait(f.mode->_prepareCompetitionTrack());
    EXPECT_EQ(f.host->prepareCalls, calls);
    EXPECT_FALSE(f.mode->_competitionPreparing);
    EXPECT_FALSE(f.mode->_competitionReadyTeamId.has_value());
    EXPECT_FALSE(f.mode->_competitionTrackReady());

    // A missing file: not ready after the preparation.
    f.host->currentId = QStringLiteral("c");
    f.host->missingTracks = {QStringLiteral("c.mp3")};
    f.host->brimloStartUnawaited(f.mode->_prepareCompetitionTrack(), QString());
    f.clock.advance(200);
    EXPECT_FALSE(f.mode->_competitionPreparing);
    EXPECT_FALSE(f.mode->_competitionTrackReady());
}

TEST(KvoBrimloModeTest, ACueRunsOnlyWhenIdleAndEndsAtTheStart) {
    KvoBrimloModeFixture f;
    f.enterReady();
    // An armed extra track makes the host busy, so the hold is refused before the host is even
    // asked to play, and the flag stays clear.
    f.host->extraTrackArmed = true;
    kvoWait(f.mode->_startCompetitionCue());
    EXPECT_FALSE(f.mode->_competitionCueActive);
    EXPECT_EQ(f.host->playCalls, 0);

    f.host->extraTrackArmed = false;
    kvoWait(f.mode->_startCompetitionCue());
    EXPECT_TRUE(f.mode->_competitionCueActive);
    EXPECT_TRUE(f.host->mainPlaying);
    kvoWait(f.mode->_endCompetitionCue());
    EXPECT_FALSE(f.mode->_competitionCueActive);
    EXPECT_FALSE(f.host->mainPlaying);
    EXPECT_EQ(f.host->position, 0);
    // A second release has no cue to end.
    kvoWait(f.mode->_endCompetitionCue());
    EXPECT_EQ(f.host->resetCalls, 1);
}

// The stage shows no armed extra track (active, not playing) and offers its play button: a tap
// lets the armed track go and plays the show track instead of being refused without a word.
TEST(KvoBrimloModeTest, TheStageTapLetsAnArmedExtraTrackGoAndPlays) {
    for (const bool armed : {false, true}) {
        SCOPED_TRACE(armed ? "an extra track armed" : "idle");
        KvoBrimloModeFixture f;
        f.enterReady();
        f.host->extraTrackArmed = armed;
        const int rebuilds = f.host->rebuilds;
        kvoWait(f.mode->_playFromStage());
        EXPECT_EQ(f.host->disarms, armed ? 1 : 0);
        // The rebuild is expected only in the armed case, where the visible state changed before
        // the start; compared with the count from before the tap, because entering the mode may
        // have rebuilt already.
        EXPECT_EQ(f.host->rebuilds > rebuilds, armed) << "the stage shows the change at once";
        EXPECT_FALSE(f.host->extraTrackArmed);
        EXPECT_TRUE(f.host->mainPlaying);
        EXPECT_FALSE(f.mode->_competitionCueActive);
    }
}

TEST(KvoBrimloModeTest, ACueWhoseTrackCannotStartClearsItsFlag) {
    KvoBrimloModeFixture f;
    f.enterReady();
    f.host->missingTracks = {QStringLiteral("a.mp3")};
    f.mode->_invalidateCompetitionTrackReady();
    f.host->brimloStartUnawaited(f.mode->_startCompetitionCue(), QString());
    // The flag is set as soon as the hold begins, before it is known whether the track can start.
    // The preparation fails after 100 ms, and since nothing plays then, the flag has to be cleared
    // without a release.
    EXPECT_TRUE(f.mode->_competitionCueActive);
    f.clock.advance(200);
    EXPECT_FALSE(f.mode->_competitionCueActive);
    EXPECT_FALSE(f.host->mainPlaying);
}

TEST(KvoBrimloModeTest, ACueReleasedBeforeItsTrackStartedLeavesNothingPlaying) {
    KvoBrimloModeFixture f;
    f.enterReady();
    // The start needs 200 ms and the release comes at 50, when there is no music to stop yet. At
    // 200 the host starts playing regardless, so the mode has to stop and reset it after the fact;
    // the position of 0 instead of 1.5 s shows that it did.
    f.host->playStartMs = 200;
    f.host->brimloStartUnawaited(f.mode->_startCompetitionCue(), QString());
    f.clock.advance(50);
    f.host->brimloStartUnawaited(f.mode->_endCompetitionCue(), QString());
    EXPECT_FALSE(f.mode->_competitionCueActive);
    f.clock.advance(200); // the start completes after the release
    EXPECT_FALSE(f.host->mainPlaying);
    EXPECT_EQ(f.host->position, 0);
    EXPECT_FALSE(f.mode->_competitionCueActive);
    // The next hold works as usual.
    f.host->playStartMs = 0;
    kvoWait(f.mode->_startCompetitionCue());
    EXPECT_TRUE(f.host->mainPlaying);
    EXPECT_TRUE(f.mode->_competitionCueActive);
}

// Only an explicit yes leaves the mode; a no and a dismissed question both keep the stage and its
// readiness.
TEST(KvoBrimloModeTest, TheExitQuestionDecidesOnThePlayingStateBeforeItOpened) {
    struct Case {
        const char* name;
        bool playing;
        std::optional<bool> answer;
        bool leaves;
    };
    const Case cases[] = {
        {"playing, confirmed", true, true, true},
        {"idle, confirmed", false, true, true},
        {"playing, kept", true, false, false},
        {"idle, cancelled", false, false, false},
        {"playing, dismissed", true, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KvoBrimloModeFixture f;
        f.enterReady();
        f.host->volMain = 40;
        f.host->mainPlaying = c.playing;
        f.host->brimloStartUnawaited(f.mode->_confirmExitCompetitionMode(), QString());
        ASSERT_EQ(f.host->exitQuestions, std::vector<bool>{c.playing});
        // The music stops on its own while the question is open: the earlier reading still counts.
        f.host->mainPlaying = false;
        f.host->exitAnswer->complete(c.answer);
        EXPECT_EQ(f.mode->_competitionMode, !c.leaves);
        // The pause follows the state read before the question: a row that was playing is paused
        // once even though the music has already stopped, and an idle one is not paused at all.
        EXPECT_EQ(f.host->pauseCalls, c.leaves && c.playing ? 1 : 0);
        if (c.leaves) {
            // The player volume is the percentage as a fraction: 40 becomes 0.4.
            EXPECT_EQ(f.host->playerVolumes, std::vector<double>{0.4});
            EXPECT_EQ(f.host->pushes, 1);
            EXPECT_EQ(f.host->watchStops, 1);
            EXPECT_FALSE(f.mode->_competitionReadyTeamId.has_value());
            EXPECT_FALSE(f.mode->_competitionPreparing);
        } else {
            EXPECT_TRUE(f.host->playerVolumes.empty());
            EXPECT_EQ(f.host->pushes, 0);
            EXPECT_TRUE(f.mode->_competitionTrackReady());
        }
    }
}

// Leaving by remote does the same clean-up as a confirmed exit: the running cue is paused, the
// volume of 70 goes to the players as 0.7 and the state is published once.
TEST(KvoBrimloModeTest, TheRemoteLeavesWithoutAQuestion) {
    KvoBrimloModeFixture f;
    kvoWait(f.mode->_exitCompetitionModeFromRemote());
    EXPECT_EQ(f.host->watchStops, 0) << "nothing while the mode is off";
    f.enterReady();
    f.host->volMain = 70;
    kvoWait(f.mode->_startCompetitionCue());
    kvoWait(f.mode->_exitCompetitionModeFromRemote());
    EXPECT_TRUE(f.host->exitQuestions.empty());
    EXPECT_FALSE(f.mode->_competitionMode);
    EXPECT_FALSE(f.host->mainPlaying);
    EXPECT_EQ(f.host->pauseCalls, 1);
    EXPECT_EQ(f.host->playerVolumes, std::vector<double>{0.7});
    EXPECT_EQ(f.host->pushes, 1);
}

TEST(KvoBrimloModeTest, LeavingForTheCutsOrTheCountTrackTouchesNoPlayback) {
    for (const bool cuts : {true, false}) {
        SCOPED_TRACE(cuts ? "cuts" : "count track");
        KvoBrimloModeFixture f;
        f.enterReady();
        kvoWait(f.mode->_startCompetitionCue());
        if (cuts) {
            f.mode->_openCompetitionCuts();
        } else {
            f.mode->_openCompetitionCadenzo();
        }
        EXPECT_FALSE(f.mode->_competitionMode);
        EXPECT_EQ(f.mode->_competitionLeftForCuts, cuts);
        // Comparing with the optional also fails if no panel was shown, so the count track case
        // proves more than a plain false would.
        EXPECT_EQ(f.host->portraitCuts, cuts);
        EXPECT_EQ(f.host->watchStops, 1);
        EXPECT_TRUE(f.host->mainPlaying);
        EXPECT_EQ(f.host->pauseCalls, 0);
        EXPECT_TRUE(f.host->playerVolumes.empty());
        // Unlike a real exit, this way out keeps the readiness, which is what lets the return from
        // the cuts skip a new preparation.
        EXPECT_EQ(f.mode->_competitionReadyTeamId, QStringLiteral("a"));
        EXPECT_TRUE(f.mode->_competitionCueActive) << "the next release clears it";
        if (cuts) {
            // The player panel brings the stage back as it was: still ready, no new preparation.
            const int calls = f.host->prepareCalls;
            f.mode->_returnFromCompetitionCuts();
            EXPECT_TRUE(f.mode->_competitionMode);
            EXPECT_FALSE(f.mode->_competitionLeftForCuts);
            EXPECT_TRUE(f.mode->_competitionTrackReady());
            EXPECT_EQ(f.host->prepareCalls, calls);
        }
    }
}

// With the mode off, back asks nothing and leaves the handling to others; with it on, it goes
// through the same exit question, and a yes leaves.
TEST(KvoBrimloModeTest, BackAsksOnlyWhileTheModeIsOn) {
    KvoBrimloModeFixture f;
    kvoWait(f.mode->_handleCompetitionBack());
    EXPECT_TRUE(f.host->exitQuestions.empty());
    f.enterReady();
    f.host->brimloStartUnawaited(f.mode->_handleCompetitionBack(), QString());
    ASSERT_EQ(f.host->exitQuestions.size(), 1U);
    f.host->exitAnswer->complete(true);
    EXPECT_FALSE(f.mode->_competitionMode);
}

TEST(KvoBrimloModeTest, TheTeamSheetSelectsTheChosenTeam) {
    KvoBrimloModeFixture f;
    f.enterReady();
    f.host->brimloStartUnawaited(f.mode->_openCompetitionTeams(), QString());
    // A dismissed sheet selects nothing, so the current team and its readiness are left alone.
    f.host->teamAnswer->complete(std::nullopt);
    EXPECT_TRUE(f.host->selections.isEmpty());
    f.host->brimloStartUnawaited(f.mode->_openCompetitionTeams(), QString());
    f.host->teamAnswer->complete(QStringLiteral("b"));
    EXPECT_EQ(f.host->selections, QStringList{QStringLiteral("b")});
    EXPECT_TRUE(f.mode->_competitionPreparing);
    // 200 ms covers the 120 ms that preparing and loading b take.
    f.clock.advance(200);
    EXPECT_EQ(f.mode->_competitionReadyTeamId, QStringLiteral("b"));
}

} // namespace
