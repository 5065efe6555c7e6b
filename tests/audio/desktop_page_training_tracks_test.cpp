// The training specials on their own player, on the null output and the page's fake clock.
#include "audio/kvo_host_playback.h"
#include "kvo_fake_file_picker.h"
#include "kvo_host_playback_probe.h"
#include "kvo_playback_page.h"
#include "store/kvo_team_library.h"

namespace {

// Gives the two special modes folders of different sizes, five tabata and three sally tracks of
// 4000 ms, so the length of the track list alone tells which mode was loaded. The tests call the
// playback methods directly and then compare the page's state with the special player itself,
// since either could change without the other.
class DesktopPageSpecials : public KvoPlaybackPageTest {
protected:
    // A failed write is fatal here, and GoogleTest then skips the test body, so no test runs on
    // half a folder.
    void SetUp() override {
        KvoPlaybackPageTest::SetUp();
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(writeTrack(QStringLiteral("training/tabata/t%1.wav").arg(i), 4'000));
        }
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(writeTrack(QStringLiteral("training/sally/s%1.wav").arg(i), 4'000));
        }
        page().teamLibrary().setSpecialTabataFolder(libraryFile(QStringLiteral("training/tabata")));
        page().teamLibrary().setSpecialSallyFolder(libraryFile(QStringLiteral("training/sally")));
    }

    // Waits for the opening to complete before checking the overlay. The ASSERT leaves only this
    // helper: after a failure the calling test still goes on. Calling it while another mode is
    // open switches modes without closing first.
    void open(const QString& mode) {
        kvoWait(page().hostPlayback()._openHostSpecialMode(mode));
        ASSERT_TRUE(page().hostPlayback().state()._activeOverlay.has_value());
    }
    // Reads the source from the player, not from the state, so a changed index whose track was
    // never loaded shows up as a mismatch.
    QString loaded() { return page().hostPlayback().hostSpecialPlayer()->source(); }
    // Searches the whole log so far, so a line written earlier in the same test matches too.
    bool logged(const QString& text) { return page()._logs.join('\n').contains(text); }
};

TEST_F(DesktopPageSpecials, OpeningLoadsTheFirstTrackPaused) {
    open(QStringLiteral("sally"));
    EXPECT_EQ(page().hostPlayback().state()._activeOverlay, QStringLiteral("sally"));
    EXPECT_EQ(page().hostPlayback().state()._specialTracks.size(), 3);
    EXPECT_EQ(page().hostPlayback().state()._specialIndex, 0);
    EXPECT_EQ(loaded(), page().hostPlayback().state()._specialTracks.at(0));
    EXPECT_FALSE(page().hostPlayback().state()._specialPlaying);

    open(QStringLiteral("tabata"));
    EXPECT_EQ(page().hostPlayback().state()._specialTracks.size(), 5);
    // Sally must start at index 0, while for tabata any index from 0 to 4 is accepted. The loaded
    // track is therefore looked up through the index.
    EXPECT_GE(page().hostPlayback().state()._specialIndex, 0);
    EXPECT_LT(page().hostPlayback().state()._specialIndex, 5);
    EXPECT_EQ(loaded(),
              page().hostPlayback().state()._specialTracks.at(page().hostPlayback().state()._specialIndex));
    // The state holds the volume in percent, the player as a fraction: 50 becomes 0.5.
    EXPECT_EQ(page().hostPlayback().hostSpecialPlayer()->volume(),
              page().hostPlayback().state()._volTabata / 100.0);
}

// A remote may send any mode name; only "tabata" or "sally" is ever kept.
TEST_F(DesktopPageSpecials, UnknownModeNameOpensTabata) {
    open(QStringLiteral("Zumba\"<b>"));
    EXPECT_EQ(page().hostPlayback().state()._activeOverlay, QStringLiteral("tabata"));
    EXPECT_EQ(page().hostPlayback().state()._specialTracks.size(), 5);
}

TEST_F(DesktopPageSpecials, ModeWithoutTracksOpensEmpty) {
    // The folder has to exist, so that the case is a folder without tracks and not a missing one.
    QDir().mkpath(libraryFile(QStringLiteral("training/empty")));
    page().teamLibrary().setSpecialSallyFolder(libraryFile(QStringLiteral("training/empty")));
    open(QStringLiteral("sally"));
    EXPECT_TRUE(page().hostPlayback().state()._specialTracks.isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("Kraft Ausdauer: keine Audiodateien gefunden")));
    // With an empty list both calls must still complete, and neither may start anything.
    kvoWait(page().hostPlayback()._toggleHostSpecialPlayback());
    kvoWait(page().hostPlayback()._nextHostSpecial());
    EXPECT_FALSE(page().hostPlayback().state()._specialPlaying);
}

TEST_F(DesktopPageSpecials, SelectNextAndToggle) {
    open(QStringLiteral("sally"));
    // With three tracks, 7 is clamped to the last index, 2. Selecting while paused loads the track
    // but does not start it; the 50 ms afterwards would reveal a late start.
    kvoWait(page().hostPlayback()._selectHostSpecial(7));
    EXPECT_EQ(page().hostPlayback().state()._specialIndex, 2);
    EXPECT_EQ(loaded(), page().hostPlayback().state()._specialTracks.at(2));
    play(50);
    EXPECT_FALSE(page().hostPlayback().state()._specialPlaying);

    // Next wraps from index 2 to 0 and, unlike selecting, starts playback even from a pause.
    kvoWait(page().hostPlayback()._nextHostSpecial());
    ASSERT_TRUE(until([this] { return page().hostPlayback().state()._specialPlaying; }));
    EXPECT_EQ(page().hostPlayback().state()._specialIndex, 0);
    EXPECT_EQ(loaded(), page().hostPlayback().state()._specialTracks.at(0));

    // Selecting during playback switches the track and keeps playing.
    kvoWait(page().hostPlayback()._selectHostSpecial(1));
    play(50);
    EXPECT_EQ(loaded(), page().hostPlayback().state()._specialTracks.at(1));
    EXPECT_TRUE(page().hostPlayback().state()._specialPlaying);

    kvoWait(page().hostPlayback()._toggleHostSpecialPlayback());
    ASSERT_TRUE(until([this] { return !page().hostPlayback().state()._specialPlaying; }));

    // Play waits for the rest of the page to be idle.
    kvoWait(page().hostPlayback()._closeHostSpecialMode());
    kvoWait(page().hostPlayback()._playMain());
    ASSERT_TRUE(page().hostPlayback().state()._mainPlaying);
    page().hostPlayback().state()._activeOverlay =
        QStringLiteral("sally"); // as if opened before the main track started
    // The list is filled by hand as well, because an empty one would keep the toggle silent for
    // another reason than the running main track.
    page().hostPlayback().state()._specialTracks = {libraryFile(QStringLiteral("training/sally/s0.wav"))};
    kvoWait(page().hostPlayback()._toggleHostSpecialPlayback());
    play(50);
    EXPECT_FALSE(page().hostPlayback().state()._specialPlaying);
}

// Closes in the middle of playback, so the player has something to stop. The state is cleared and
// the player must also report stopped, not merely paused.
TEST_F(DesktopPageSpecials, ClosingStopsAndEmpties) {
    open(QStringLiteral("sally"));
    kvoWait(page().hostPlayback()._toggleHostSpecialPlayback());
    ASSERT_TRUE(until([this] { return page().hostPlayback().state()._specialPlaying; }));
    kvoWait(page().hostPlayback()._closeHostSpecialMode());
    play(50);
    EXPECT_FALSE(page().hostPlayback().state()._activeOverlay.has_value());
    EXPECT_FALSE(page().hostPlayback().state()._specialPlaying);
    EXPECT_TRUE(page().hostPlayback().state()._specialTracks.isEmpty());
    EXPECT_EQ(page().hostPlayback().hostSpecialPlayer()->state(), KvoPlayerState::stopped);
}

TEST_F(DesktopPageSpecials, ModeVolumes) {
    open(QStringLiteral("tabata"));
    const double before = page().hostPlayback().hostSpecialPlayer()->volume();
    // A named mode that is not open only has its stored volume changed; the player keeps the level
    // of the open one.
    kvoWait(page().hostPlayback()._setHostSpecialVolume(70, QStringLiteral("sally")));
    EXPECT_EQ(page().hostPlayback().state()._volSally, 70);
    EXPECT_EQ(page().hostPlayback().state()._volTabata, 50);
    EXPECT_EQ(page().hostPlayback().hostSpecialPlayer()->volume(), before);

    // Without a name the open mode is meant. 130 is clamped to 100, which reaches the player as
    // 1.0.
    kvoWait(page().hostPlayback()._setHostSpecialVolume(130));
    EXPECT_EQ(page().hostPlayback().state()._volTabata, 100);
    EXPECT_EQ(page().hostPlayback().hostSpecialPlayer()->volume(), 1.0);

    kvoWait(page().hostPlayback()._closeHostSpecialMode());
    // With no mode open, the unnamed volume goes to tabata, here also the mode open last, and
    // sally keeps its 70.
    kvoWait(page().hostPlayback()._setHostSpecialVolume(20));
    EXPECT_EQ(page().hostPlayback().state()._volTabata, 20);
    EXPECT_EQ(page().hostPlayback().state()._volSally, 70);
}

TEST_F(DesktopPageSpecials, PickingAFolderReopensTheOpenModeOfThatKindOnly) {
    // Two files, against three for sally and five for tabata, so the count shows which folder the
    // open list came from.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(writeTrack(QStringLiteral("training/neu/n%1.wav").arg(i), 4'000));
    }
    KvoFakeFilePicker picker;
    page().setFilePicker(&picker);
    picker.answer = libraryFile(QStringLiteral("training/neu"));
    open(QStringLiteral("sally"));

    // A wrongly reopened mode would now hold the two new files instead of sally's three.
    kvoWait(page().teamLibrary().pickSpecialFolder(QStringLiteral("tabata")));
    EXPECT_EQ(page().hostPlayback().state()._specialTracks.size(), 3)
        << "another kind's folder leaves the open mode";

    kvoWait(page().teamLibrary().pickSpecialFolder(QStringLiteral("sally")));
    EXPECT_EQ(page().hostPlayback().state()._activeOverlay, QStringLiteral("sally"));
    ASSERT_EQ(page().hostPlayback().state()._specialTracks.size(), 2);
    EXPECT_TRUE(
        page().hostPlayback().state()._specialTracks.at(0).endsWith(QStringLiteral("/training/neu/n0.wav")));
    EXPECT_EQ(loaded(), page().hostPlayback().state()._specialTracks.at(0));

    // The open list stays at two; going back to sally's earlier folder would make it three.
    kvoWait(page().teamLibrary().resetSpecialFolder(QStringLiteral("sally")));
    EXPECT_EQ(page().hostPlayback().state()._specialTracks.size(), 2)
        << "resetting keeps the open mode's files";
}

// Two premature end reports in a row are played over from where they came; the third is the end.
TEST_F(DesktopPageSpecials, PrematureEndsAreRetriedTwice) {
    open(QStringLiteral("sally"));
    kvoWait(page().hostPlayback()._toggleHostSpecialPlayback());
    ASSERT_TRUE(until([this] { return page().hostPlayback().state()._specialPlaying; }));
    // One second into a 4000 ms track, so an end reported now is clearly premature.
    play(1000);
    t.clock.advance(1000);
    for (int retry = 1; retry <= 2; ++retry) {
        // The handler is called directly, standing in for the player's report. A position of at
        // least 1000 afterwards proves that playback resumed there and did not restart from 0.
        kvoWait(page().hostPlayback()._handleHostSpecialComplete());
        play(100);
        EXPECT_EQ(kvoPlaybackProbe(page())._specialEarlyEndRetries, retry);
        EXPECT_TRUE(page().hostPlayback().state()._specialPlaying);
        EXPECT_GE(page().hostPlayback().hostSpecialPlayer()->position(), 1000);
    }
    EXPECT_TRUE(logged(QStringLiteral("Special-Player: verfruehtes Ende ignoriert (s0.wav)")));
    // The third report, with the player stopped as after a real end report.
    kvoWait(page().hostPlayback().hostSpecialPlayer()->pause());
    kvoWait(page().hostPlayback()._handleHostSpecialComplete());
    play(50);
    // Accepting the end clears the retry count, rewinds to 0 and keeps the same track selected.
    EXPECT_EQ(kvoPlaybackProbe(page())._specialEarlyEndRetries, 0);
    EXPECT_FALSE(page().hostPlayback().state()._specialPlaying);
    EXPECT_EQ(page().hostPlayback().hostSpecialPlayer()->position(), 0);
    EXPECT_EQ(page().hostPlayback().state()._specialIndex, 0);
}

TEST_F(DesktopPageSpecials, TrackThatReallyEndsStaysSelectedAtItsStart) {
    open(QStringLiteral("sally"));
    kvoWait(page().hostPlayback()._selectHostSpecial(1));
    kvoWait(page().hostPlayback()._toggleHostSpecialPlayback());
    ASSERT_TRUE(until([this] { return page().hostPlayback().state()._specialPlaying; }));
    // Runs 200 ms past the track's 4000 ms, so the end report comes from the player itself.
    play(4200);
    ASSERT_TRUE(until([this] { return !page().hostPlayback().state()._specialPlaying; }));
    play(50);
    // Index 1 has a track after it, so staying there shows that an end does not advance the list.
    EXPECT_EQ(page().hostPlayback().state()._specialIndex, 1);
    EXPECT_EQ(page().hostPlayback().hostSpecialPlayer()->position(), 0);
    EXPECT_EQ(kvoPlaybackProbe(page())._specialEarlyEndRetries, 0);
    // The zero count alone could also follow used-up retries; the missing log line shows that none
    // took place.
    EXPECT_FALSE(logged(QStringLiteral("verfruehtes Ende")));
}

} // namespace
