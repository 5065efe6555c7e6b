// Extra tracks on their own player: play, cue, fade, played marks and settings, on the null output
// and the page's fake clock.
#include "audio/kvo_host_playback.h"
#include "kvo_playback_page.h"
#include "store/kvo_team_library.h"

namespace {

// Awaits the task, then sets the flag. The task is taken by value, so this coroutine owns it while
// it runs; `done` is a bare pointer and has to outlive the coroutine. A task that ends with an
// exception leaves the flag false.
QCoro::Task<> markDone(QCoro::Task<> task, bool* done) {
    co_await std::move(task);
    *done = true;
}

// One team with a 10 s main track, a cut and three extra tracks. Time moves by two separate means:
// the page clock paces a fade, and heard audio moves the players, so a test that advances just one
// of them sees only half of the effect.
class DesktopPageExtraTracks : public KvoPlaybackPageTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(writeTrack(QStringLiteral("teams/a/a.wav"), 10'000));
        ASSERT_TRUE(writeTrack(QStringLiteral("teams/a/intro.wav"), 6'000));
        ASSERT_TRUE(writeTrack(QStringLiteral("teams/a/walk.wav"), 6'000));
        KvoJson extra = KvoJson::object();
        // The third entry differs from the others in two ways that the missing-file test needs:
        // its name is only blanks, and no file is written for its reference.
        extra["extraTracks"] = KvoJson::array({
            KvoJson::object({{"id", "x1"}, {"name", "Intro"}, {"track", "teams/a/intro.wav"}}),
            KvoJson::object({{"id", "x2"}, {"name", "Walk"}, {"track", "teams/a/walk.wav"}}),
            KvoJson::object({{"id", "x3"}, {"name", "  "}, {"track", "teams/a/gone.wav"}}),
        });
        // The cut lasts 6 s, far longer than the audio heard in the fade tests, so a cut that
        // stops there was stopped by something other than its own end.
        extra["segments"] =
            KvoJson::array({KvoJson::object({{"name", "Cut"}, {"start", 2.0}, {"end", 8.0}})});
        setTeams({team("a", "teams/a/a.wav", extra)}, QStringLiteral("a"));
    }

    // Returns a copy of the entry, with index 0 being x1. A current team must be selected, because
    // the pointer is dereferenced without a check.
    KvoExtraTrack extraTrack(int index) {
        return page().teamLibrary().currentTeam()->extraTracks().at(index);
    }

    // Starts a fade nobody awaits; `fadeDone` turns true when it has ended or stopped.
    void startFade(const KvoExtraTrack& track) {
        page()._startUnawaited(markDone(page().hostPlayback()._fadeOutExtraTrack(track), &fadeDone),
                               QStringLiteral("fade: "));
    }

    // One fade step of time on the page clock, and a little heard audio so the player's
    // commands are applied.
    void step(int ms = 142) {
        // The clock goes first so that the fade issues its next volume; the audio heard afterwards
        // lets the player carry it out.
        t.clock.advance(ms);
        play(10);
    }

    // Nothing sets this back to false, so a test can follow only one fade with it.
    bool fadeDone = false;
};

TEST_F(DesktopPageExtraTracks, FadeLowersTheVolumeAndEndsIdleWithTheVolumeBack) {
    // The page keeps the volume as a percentage and the player as a fraction: 80 becomes 0.8
    // below.
    page().hostPlayback().state()._volMain = 80;
    kvoWait(page().hostPlayback()._playExtraTrack(extraTrack(0)));
    ASSERT_TRUE(page().hostPlayback().state()._extraTrackPlaying);
    ASSERT_EQ(page().hostPlayback().state()._activeExtraTrackId, QStringLiteral("x1"));
    EXPECT_EQ(page().hostPlayback().extraTrackPlayer()->volume(), 0.8);
    // Moves the track away from its start, so that position 0 at the end proves a rewind.
    play(500);

    startFade(extraTrack(0));
    std::vector<double> volumes;
    // 20 steps of 142 ms make 2840 ms, which leaves the fade just short of its end.
    for (int i = 0; i < 20; ++i) {
        step();
        volumes.push_back(page().hostPlayback().extraTrackPlayer()->volume());
    }
    EXPECT_FALSE(fadeDone);
    EXPECT_TRUE(page().hostPlayback().state()._extraTrackPlaying);
    EXPECT_LT(volumes.front(), 0.8);
    EXPECT_GT(volumes.front(), 0.75); // ease-in: the first steps barely lower it
    // Read backwards the volumes must ascend, so played forwards they never rise; two equal
    // neighbours are allowed.
    EXPECT_TRUE(std::is_sorted(volumes.rbegin(), volumes.rend()));
    EXPECT_LT(volumes.back(), 0.1);

    // The 21st step brings the clock to 2982 ms and lets the fade finish.
    step();
    ASSERT_TRUE(until([this] { return fadeDone; }));
    // A finished fade clears the id as well, unlike a cue, which keeps the id with the playing
    // flag off.
    EXPECT_FALSE(page().hostPlayback().state()._activeExtraTrackId.has_value());
    EXPECT_FALSE(page().hostPlayback().state()._extraTrackPlaying);
    EXPECT_EQ(page().hostPlayback().extraTrackPlayer()->state(), KvoPlayerState::paused);
    EXPECT_EQ(page().hostPlayback().extraTrackPlayer()->position(), 0);
    // The volume has to come back after the fade, or the next start of this player would be almost
    // silent.
    EXPECT_EQ(page().hostPlayback().extraTrackPlayer()->volume(), 0.8);
}

TEST_F(DesktopPageExtraTracks, CueingDuringTheFadeStopsItAndLeavesTheTrackCued) {
    kvoWait(page().hostPlayback()._playExtraTrack(extraTrack(0)));
    play(500);
    startFade(extraTrack(0));
    step();
    step();
    // Cues the same track that is fading. This is accepted although the track still plays, whereas
    // cueing a different track during playback is ignored.
    kvoWait(page().hostPlayback()._resetExtraTrack(extraTrack(0)));
    // 30 steps are 4260 ms, more than the 21 steps a whole fade takes. A fade that was still
    // running would reach its end here and clear the cued id.
    for (int i = 0; i < 30; ++i) {
        step();
    }
    EXPECT_TRUE(fadeDone);
    EXPECT_EQ(page().hostPlayback().state()._activeExtraTrackId, QStringLiteral("x1"));
    EXPECT_FALSE(page().hostPlayback().state()._extraTrackPlaying);
    EXPECT_EQ(page().hostPlayback().extraTrackPlayer()->position(), 0);
}

// A fade that runs on after a global pause must not end a cut started meanwhile.
TEST_F(DesktopPageExtraTracks, FadeOutlivingAPauseLeavesALaterCutAlone) {
    kvoWait(page().hostPlayback()._playExtraTrack(extraTrack(0)));
    play(500);
    startFade(extraTrack(0));
    step();
    // The pause clears the active extra track, but the fade's task has not ended yet and still
    // wakes on the clock.
    kvoWait(page().hostPlayback()._pausePlaybackGlobal());
    ASSERT_FALSE(page().hostPlayback().state()._activeExtraTrackId.has_value());
    kvoWait(page().hostPlayback()._playCut(0));
    ASSERT_EQ(page().hostPlayback().state()._activeCutIndex, 0);
    // At most 30 steps of 10 ms, so 300 ms of the 6 s cut are heard before the checks; the cut
    // cannot have ended by itself.
    for (int i = 0; i < 30 && !fadeDone; ++i) {
        step();
    }
    ASSERT_TRUE(fadeDone);
    EXPECT_EQ(page().hostPlayback().state()._activeCutIndex, 0);
    EXPECT_TRUE(page().hostPlayback().state()._activeCutEnd.has_value());
    EXPECT_TRUE(page().hostPlayback().state()._mainPlaying);
}

TEST_F(DesktopPageExtraTracks, ACuedTrackBlocksEveryStartUntilAPause) {
    // A cue is the state with an active id and the playing flag off. That combination is what
    // refuses the starts below.
    kvoWait(page().hostPlayback()._resetExtraTrack(extraTrack(0)));
    ASSERT_EQ(page().hostPlayback().state()._activeExtraTrackId, QStringLiteral("x1"));
    EXPECT_FALSE(page().hostPlayback().state()._extraTrackPlaying);

    // Three starts are refused: the cued track itself, another extra track and the main track.
    kvoWait(page().hostPlayback()._playExtraTrack(extraTrack(0)));
    kvoWait(page().hostPlayback()._playExtraTrack(extraTrack(1)));
    kvoWait(page().hostPlayback()._playMain());
    EXPECT_FALSE(page().hostPlayback().state()._extraTrackPlaying);
    EXPECT_FALSE(page().hostPlayback().state()._mainPlaying);
    EXPECT_EQ(page().hostPlayback().state()._activeExtraTrackId, QStringLiteral("x1"));

    // The global pause drops the cue, after which another extra track may start.
    kvoWait(page().hostPlayback()._pausePlaybackGlobal());
    EXPECT_FALSE(page().hostPlayback().state()._activeExtraTrackId.has_value());
    kvoWait(page().hostPlayback()._playExtraTrack(extraTrack(1)));
    EXPECT_TRUE(page().hostPlayback().state()._extraTrackPlaying);
    EXPECT_EQ(page().hostPlayback().state()._activeExtraTrackId, QStringLiteral("x2"));

    // Cueing another track while one plays changes nothing.
    kvoWait(page().hostPlayback()._resetExtraTrack(extraTrack(0)));
    EXPECT_EQ(page().hostPlayback().state()._activeExtraTrackId, QStringLiteral("x2"));
    EXPECT_TRUE(page().hostPlayback().state()._extraTrackPlaying);
}

TEST_F(DesktopPageExtraTracks, MissingFileIsLoggedUnderItsReferenceWithoutAName) {
    kvoWait(page().hostPlayback()._playExtraTrack(extraTrack(2)));
    // With a blank name the log falls back to the track's reference.
    EXPECT_TRUE(
        page()._logs.join('\n').contains(QStringLiteral("Einspieler nicht gefunden: teams/a/gone.wav")));
    EXPECT_FALSE(page().hostPlayback().state()._activeExtraTrackId.has_value());
    // The failed start must leave nothing active, since an active playback would refuse later
    // starts.
    EXPECT_FALSE(page().hostPlayback()._stagePlaybackActive());
}

// An extra track whose file cannot be decoded, played or cued: a log line and a notice, nothing
// plays, and a cue made before stays.
TEST_F(DesktopPageExtraTracks, AnUndecodableFileIsShownAndNothingPlays) {
    // An empty file exists, so the lookup succeeds and the failure comes from loading it, not from
    // a missing file.
    kvoWriteFileBytes(libraryFile(QStringLiteral("teams/a/leer.wav")), QByteArray());
    const KvoExtraTrack broken = KvoExtraTrack::fromJson(
        KvoJson::object({{"id", "x9"}, {"name", "Leer"}, {"track", "teams/a/leer.wav"}}));
    // Playing comes first: the cue made in the second round would refuse a start.
    for (const bool cue : {false, true}) {
        SCOPED_TRACE(cue ? "cue" : "play");
        if (cue) {
            kvoWait(page().hostPlayback()._resetExtraTrack(extraTrack(0)));
            ASSERT_EQ(page().hostPlayback().state()._activeExtraTrackId, QStringLiteral("x1"));
        }
        // Cleared only after the good cue, so that the single line counted below belongs to the
        // broken file.
        page()._logs.clear();
        page()._shortcutNoticeText.reset();
        if (cue) {
            kvoWait(page().hostPlayback()._resetExtraTrack(broken));
        } else {
            kvoWait(page().hostPlayback()._playExtraTrack(broken));
        }
        EXPECT_FALSE(page().hostPlayback().state()._extraTrackPlaying);
        EXPECT_NE(page().hostPlayback().extraTrackPlayer()->state(), KvoPlayerState::playing);
        const QStringList lines = page()._logs.filter(QStringLiteral("Einspieler konnte nicht geladen werden: "));
        ASSERT_EQ(lines.size(), 1) << page()._logs.join('\n').toStdString();
        EXPECT_TRUE(lines.first().contains(QStringLiteral("leer.wav")));
        EXPECT_FALSE(page().shortcutNoticeText().isEmpty());
        // The notice is the tail of the log line, which carries a prefix in front of it.
        EXPECT_TRUE(lines.first().endsWith(page().shortcutNoticeText()));
        EXPECT_EQ(page().hostPlayback().state()._activeExtraTrackId,
                  cue ? std::optional<QString>(QStringLiteral("x1")) : std::nullopt)
            << "a cue made before stays";
    }
}

TEST_F(DesktopPageExtraTracks, PlayedMarkAtTheThresholdAndItsExpiry) {
    kvoWait(page().hostPlayback()._playExtraTrack(extraTrack(0)));
    // Half of the 6 s track is 3000 ms: 2900 ms heard leave it unmarked, 3100 ms mark it.
    play(2900);
    EXPECT_FALSE(page().hostPlayback().state()._playedExtraTracks.contains(QStringLiteral("x1")));
    play(200);
    ASSERT_TRUE(page().hostPlayback().state()._playedExtraTracks.contains(QStringLiteral("x1")));
    kvoWait(page().hostPlayback()._pausePlaybackGlobal());

    const KvoMicros markedAt = *page().hostPlayback().state()._playedExtraTracks.find(QStringLiteral("x1"));
    // 20 minutes are 1,200,000,000 µs. A mark of exactly that age stays, and one microsecond more
    // removes it.
    page().hostPlayback()._prunePlayedExtraTracks(markedAt + 20LL * 60 * 1'000'000);
    EXPECT_TRUE(page().hostPlayback().state()._playedExtraTracks.contains(QStringLiteral("x1")));
    page().hostPlayback()._prunePlayedExtraTracks(markedAt + 20LL * 60 * 1'000'000 + 1);
    EXPECT_FALSE(page().hostPlayback().state()._playedExtraTracks.contains(QStringLiteral("x1")));

    // Marks of 61 s and 30 s on either side of the one-minute limit set next. Changing the setting
    // prunes at once, without waiting for another playback.
    page().hostPlayback().state()._playedExtraTracks.insertOrAssign(QStringLiteral("old"),
                                                                    t.clock.nowMicros() - 61'000'000);
    page().hostPlayback().state()._playedExtraTracks.insertOrAssign(QStringLiteral("new"),
                                                                    t.clock.nowMicros() - 30'000'000);
    kvoWait(page().hostPlayback()._setExtraTrackPlayedVisibleMinutes(1));
    EXPECT_FALSE(page().hostPlayback().state()._playedExtraTracks.contains(QStringLiteral("old")));
    EXPECT_TRUE(page().hostPlayback().state()._playedExtraTracks.contains(QStringLiteral("new")));
}

TEST_F(DesktopPageExtraTracks, SettingsAreNormalisedAndStored) {
    // Values go to the nearest multiple of five: 52 is 2 away from 50 and 3 away from 55, so 50 is
    // stored.
    const struct { int given, stored; } thresholds[] = {{3, 5}, {52, 50}, {27, 25}, {8, 10}};
    for (const auto& row : thresholds) {
        kvoWait(page().hostPlayback()._setExtraTrackPlayedThresholdPercent(row.given));
        EXPECT_EQ(page().hostPlayback().state()._extraTrackPlayedThresholdPercent, row.stored);
        EXPECT_EQ(page().preferences().getInt(QStringLiteral("kvo_extra_track_played_threshold_percent")),
                  row.stored);
    }
    // The fade length is held between 1 and 10 s: 0 is raised to 1 and 12 is lowered to 10.
    kvoWait(page().hostPlayback()._setExtraTrackFadeOutSeconds(0));
    EXPECT_EQ(page().hostPlayback().state()._extraTrackFadeOutSeconds, 1);
    kvoWait(page().hostPlayback()._setExtraTrackFadeOutSeconds(12));
    EXPECT_EQ(page().preferences().getInt(QStringLiteral("kvo_extra_track_fade_out_seconds")), 10);
    // The visible time has an upper limit of 20 minutes, so 25 is stored as 20.
    kvoWait(page().hostPlayback()._setExtraTrackPlayedVisibleMinutes(25));
    EXPECT_EQ(page().preferences().getInt(QStringLiteral("kvo_extra_track_played_visible_minutes")), 20);
}

} // namespace
