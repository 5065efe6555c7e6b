// The training specials on their own player, on the null output and the page's fake clock.
#include "kvo_fake_file_picker.h"
#include "kvo_playback_page.h"

namespace {

class DesktopPageSpecials : public KvoPlaybackPageTest {
protected:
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

    void open(const QString& mode) {
        kvoWait(page()._openHostSpecialMode(mode));
        ASSERT_TRUE(page()._activeOverlay.has_value());
    }
    QString loaded() { return page()._hostSpecialPlayer->source(); }
    bool logged(const QString& text) { return page()._logs.join('\n').contains(text); }
};

TEST_F(DesktopPageSpecials, OpeningLoadsTheFirstTrackPaused) {
    open(QStringLiteral("sally"));
    EXPECT_EQ(page()._activeOverlay, QStringLiteral("sally"));
    EXPECT_EQ(page()._specialTracks.size(), 3);
    EXPECT_EQ(page()._specialIndex, 0);
    EXPECT_EQ(loaded(), page()._specialTracks.at(0));
    EXPECT_FALSE(page()._specialPlaying);

    open(QStringLiteral("tabata"));
    EXPECT_EQ(page()._specialTracks.size(), 5);
    EXPECT_GE(page()._specialIndex, 0);
    EXPECT_LT(page()._specialIndex, 5);
    EXPECT_EQ(loaded(), page()._specialTracks.at(page()._specialIndex));
    EXPECT_EQ(page()._hostSpecialPlayer->volume(), page()._volTabata / 100.0);
}

// A remote may send any mode name; only "tabata" or "sally" is ever kept.
TEST_F(DesktopPageSpecials, UnknownModeNameOpensTabata) {
    open(QStringLiteral("Zumba\"<b>"));
    EXPECT_EQ(page()._activeOverlay, QStringLiteral("tabata"));
    EXPECT_EQ(page()._specialTracks.size(), 5);
}

TEST_F(DesktopPageSpecials, ModeWithoutTracksOpensEmpty) {
    QDir().mkpath(libraryFile(QStringLiteral("training/empty")));
    page().teamLibrary().setSpecialSallyFolder(libraryFile(QStringLiteral("training/empty")));
    open(QStringLiteral("sally"));
    EXPECT_TRUE(page()._specialTracks.isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("Kraft Ausdauer: keine Audiodateien gefunden")));
    kvoWait(page()._toggleHostSpecialPlayback());
    kvoWait(page()._nextHostSpecial());
    EXPECT_FALSE(page()._specialPlaying);
}

TEST_F(DesktopPageSpecials, SelectNextAndToggle) {
    open(QStringLiteral("sally"));
    kvoWait(page()._selectHostSpecial(7));
    EXPECT_EQ(page()._specialIndex, 2);
    EXPECT_EQ(loaded(), page()._specialTracks.at(2));
    play(50);
    EXPECT_FALSE(page()._specialPlaying);

    kvoWait(page()._nextHostSpecial());
    ASSERT_TRUE(until([this] { return page()._specialPlaying; }));
    EXPECT_EQ(page()._specialIndex, 0);
    EXPECT_EQ(loaded(), page()._specialTracks.at(0));

    kvoWait(page()._selectHostSpecial(1));
    play(50);
    EXPECT_EQ(loaded(), page()._specialTracks.at(1));
    EXPECT_TRUE(page()._specialPlaying);

    kvoWait(page()._toggleHostSpecialPlayback());
    ASSERT_TRUE(until([this] { return !page()._specialPlaying; }));

    // Play waits for the rest of the page to be idle.
    kvoWait(page()._closeHostSpecialMode());
    kvoWait(page()._playMain());
    ASSERT_TRUE(page()._mainPlaying);
    page()._activeOverlay = QStringLiteral("sally"); // as if opened before the main track started
    page()._specialTracks = {libraryFile(QStringLiteral("training/sally/s0.wav"))};
    kvoWait(page()._toggleHostSpecialPlayback());
    play(50);
    EXPECT_FALSE(page()._specialPlaying);
}

TEST_F(DesktopPageSpecials, ClosingStopsAndEmpties) {
    open(QStringLiteral("sally"));
    kvoWait(page()._toggleHostSpecialPlayback());
    ASSERT_TRUE(until([this] { return page()._specialPlaying; }));
    kvoWait(page()._closeHostSpecialMode());
    play(50);
    EXPECT_FALSE(page()._activeOverlay.has_value());
    EXPECT_FALSE(page()._specialPlaying);
    EXPECT_TRUE(page()._specialTracks.isEmpty());
    EXPECT_EQ(page()._hostSpecialPlayer->state(), KvoPlayerState::stopped);
}

TEST_F(DesktopPageSpecials, ModeVolumes) {
    open(QStringLiteral("tabata"));
    const double before = page()._hostSpecialPlayer->volume();
    kvoWait(page()._setHostSpecialVolume(70, QStringLiteral("sally")));
    EXPECT_EQ(page()._volSally, 70);
    EXPECT_EQ(page()._volTabata, 50);
    EXPECT_EQ(page()._hostSpecialPlayer->volume(), before);

    kvoWait(page()._setHostSpecialVolume(130));
    EXPECT_EQ(page()._volTabata, 100);
    EXPECT_EQ(page()._hostSpecialPlayer->volume(), 1.0);

    kvoWait(page()._closeHostSpecialMode());
    kvoWait(page()._setHostSpecialVolume(20));
    EXPECT_EQ(page()._volTabata, 20);
    EXPECT_EQ(page()._volSally, 70);
}

TEST_F(DesktopPageSpecials, PickingAFolderReopensTheOpenModeOfThatKindOnly) {
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(writeTrack(QStringLiteral("training/neu/n%1.wav").arg(i), 4'000));
    }
    KvoFakeFilePicker picker;
    page().setFilePicker(&picker);
    picker.answer = libraryFile(QStringLiteral("training/neu"));
    open(QStringLiteral("sally"));

    kvoWait(page()._pickSpecialFolder(QStringLiteral("tabata")));
    EXPECT_EQ(page()._specialTracks.size(), 3) << "another kind's folder leaves the open mode";

    kvoWait(page()._pickSpecialFolder(QStringLiteral("sally")));
    EXPECT_EQ(page()._activeOverlay, QStringLiteral("sally"));
    ASSERT_EQ(page()._specialTracks.size(), 2);
    EXPECT_TRUE(page()._specialTracks.at(0).endsWith(QStringLiteral("/training/neu/n0.wav")));
    EXPECT_EQ(loaded(), page()._specialTracks.at(0));

    kvoWait(page()._resetSpecialFolder(QStringLiteral("sally")));
    EXPECT_EQ(page()._specialTracks.size(), 2) << "resetting keeps the open mode's files";
}

// Two premature end reports in a row are played over from where they came; the third is the end.
TEST_F(DesktopPageSpecials, PrematureEndsAreRetriedTwice) {
    open(QStringLiteral("sally"));
    kvoWait(page()._toggleHostSpecialPlayback());
    ASSERT_TRUE(until([this] { return page()._specialPlaying; }));
    play(1000);
    t.clock.advance(1000);
    for (int retry = 1; retry <= 2; ++retry) {
        kvoWait(page()._handleHostSpecialComplete());
        play(100);
        EXPECT_EQ(page()._specialEarlyEndRetries, retry);
        EXPECT_TRUE(page()._specialPlaying);
        EXPECT_GE(page()._hostSpecialPlayer->position(), 1000);
    }
    EXPECT_TRUE(logged(QStringLiteral("Special-Player: verfruehtes Ende ignoriert (s0.wav)")));
    // The third report, with the player stopped as after a real end report.
    kvoWait(page()._hostSpecialPlayer->pause());
    kvoWait(page()._handleHostSpecialComplete());
    play(50);
    EXPECT_EQ(page()._specialEarlyEndRetries, 0);
    EXPECT_FALSE(page()._specialPlaying);
    EXPECT_EQ(page()._hostSpecialPlayer->position(), 0);
    EXPECT_EQ(page()._specialIndex, 0);
}

TEST_F(DesktopPageSpecials, TrackThatReallyEndsStaysSelectedAtItsStart) {
    open(QStringLiteral("sally"));
    kvoWait(page()._selectHostSpecial(1));
    kvoWait(page()._toggleHostSpecialPlayback());
    ASSERT_TRUE(until([this] { return page()._specialPlaying; }));
    play(4200);
    ASSERT_TRUE(until([this] { return !page()._specialPlaying; }));
    play(50);
    EXPECT_EQ(page()._specialIndex, 1);
    EXPECT_EQ(page()._hostSpecialPlayer->position(), 0);
    EXPECT_EQ(page()._specialEarlyEndRetries, 0);
    EXPECT_FALSE(logged(QStringLiteral("verfruehtes Ende")));
}

} // namespace
