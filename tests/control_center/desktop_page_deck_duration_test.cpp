// What the main deck shows as duration after a season reset and after an import changed the
// current team's track: never the length of the track that no longer counts.
#include "audio/engine/kvo_audio_engine.h"
#include "audio/kvo_host_playback.h"
#include "control_center/kvo_season_archiver.h"
#include "control_center/kvo_team_package_dialogs.h"
#include "control_center/kvo_team_packages.h"
#include "control_center/kvo_zip_archive.h"
#include "kvo_audio_fixtures.h"
#include "kvo_host_playback_probe.h"
#include "kvo_main_track_settle.h"
#include "kvo_task_wait.h"
#include "kvo_test_page.h"
#include "main/desktop_page_state.h"
#include "main/kvo_host_screen_model.h"
#include "store/kvo_paths.h"
#include "store/kvo_team_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

// Accepts each import preview without a user, so the import in the second test runs to its end.
class DeckImportDialogs final : public KvoTeamPackageDialogs {
public:
    QCoro::Task<std::optional<bool>> confirmImport(KvoTeamImportPreview) override { co_return true; }
};

// Both tests start from the same deck: the current team has a loaded track of 10 s. t is declared
// first, so the page still exists when the model that points to it is destroyed.
struct DeckDuration : ::testing::Test {
    KvoTestPage t;
    DeckImportDialogs dialogs;
    KvoHostScreenModel model;

    void SetUp() override {
        page().setTeamPackageDialogs(&dialogs);
        model.setPageState(&page());
        ASSERT_TRUE(writeTrack(library() + QStringLiteral("/teams/A/main/a.wav"), 10'000));
        KvoJson team = kvoTeamMap(QStringLiteral("a"), QStringLiteral("Alpha"));
        team["track"] = "teams/A/main/a.wav";
        team["teamModified"] = 10.0;
        page().teamLibrary().setTeams({KvoTeam::fromJson(team)});
        page().teamLibrary().setCurrentId(QStringLiteral("a"));
        // The deck as after the selection: the track is loaded and its length known.
        kvoWait(page().hostPlayback()._preloadCurrentTeamTracks());
        // The length arrives some time after the preload and in microseconds: the 10,000 ms of the
        // file become 10,000,000. Without this wait a later 0 could simply mean that the length
        // was never known.
        ASSERT_TRUE(
            kvoRunUntil([&]() { return page().hostPlayback().state()._mainDuration == 10'000'000; }, 60'000));
        ASSERT_TRUE(page().hostPlayback().state()._loadedMainPath.has_value());
    }
    // Ends background work while the page still exists: first the track's warm-up and the pending
    // loads, then the workers, and last the events the workers posted to this thread.
    void TearDown() override {
        kvoSettleMainTrackWarmup(page());
        kvoWait(kvoPlaybackProbe(page())._mainTransportGate.loadTail());
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
    }

    KorvantoDesktopPageState& page() { return *t.page; }
    QString library() { return page().teamLibrary().localLibraryRoot(); }

    bool writeTrack(const QString& path, std::int64_t ms) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        const KvoAudioFormat format = t.engine->format();
        const QString error =
            kvoWriteAudioFile(path, *kvoSinePcm(format, kvoMsToFrames(ms, format.sampleRate), 440.0, 0.3));
        // EXPECT instead of ASSERT, because ASSERT leaves the function with a plain return and so
        // does not compile in one that returns bool.
        EXPECT_EQ(error, QString());
        return error.isEmpty();
    }
};

} // namespace

TEST_F(DeckDuration, ASeasonResetLeavesTheDeckWithoutTheArchivedTracksLength) {
    // Called as for a reset that came from another device: the false stands for a reset not made
    // here, and the label of the archived season is left open.
    kvoWait(page()._seasonArchiver->_archiveAndResetSeason(
        page().teamLibrary().teams().first(), false, QStringLiteral("Saison 2026/2027"), 1900.0, std::nullopt,
        QStringLiteral("einem verbundenen Gerät")));
    ASSERT_TRUE(page().teamLibrary().teams().first().track().isEmpty());
    // Path, duration and position must all be cleared; a duration left at 10,000,000 would reach
    // the deck through the model.
    EXPECT_FALSE(page().hostPlayback().state()._loadedMainPath.has_value());
    EXPECT_EQ(page().hostPlayback().state()._mainDuration, 0);
    EXPECT_EQ(page().hostPlayback().state()._mainPosition, 0);
    EXPECT_EQ(model.durationMs(), 0.0) << "the deck's remaining time came from the archived track";
}

TEST_F(DeckDuration, AnImportedTrackShowsItsOwnLengthBeforeItIsPlayed) {
    // A package that gives the current team another track of 6 s.
    const QString wav = t.root.path() + QStringLiteral("/b.wav");
    ASSERT_TRUE(writeTrack(wav, 6'000));
    // The id matches the current team and the marker 20.0 is newer than the 10.0 from SetUp, so
    // the import replaces that team's track.
    const KvoJson state{
        {"teams",
         {{{"id", "a"}, {"name", "Alpha"}, {"teamModified", 20.0}, {"track", "teams/A/main/b.wav"}}}},
        {"currentId", "a"}};
    const QString zip = t.root.path() + QStringLiteral("/in.zip");
    kvoWriteZipFile(zip, {{QStringLiteral("studio_config.json"), kvoJsonIndented(state)},
                          {QStringLiteral("library/teams/A/main/b.wav"), kvoReadFileBytes(wav)}});

    // The clock moves on by 50 ms whenever the task idles; a wait on the test clock would
    // otherwise never end.
    kvoWaitWhileIdling(page()._teamPackages->_importTeamZipFromPath(zip), [&]() { t.clock.advance(50); });
    ASSERT_EQ(page().teamLibrary().teams().first().track(), QStringLiteral("teams/A/main/b.wav"));
    // The old track's 10 s are gone at once; the new one's 6 s come from decoding it.
    EXPECT_NE(page().hostPlayback().state()._mainDuration, 10'000'000);
    EXPECT_TRUE(
        kvoRunUntil([&]() { return page().hostPlayback().state()._mainDuration == 6'000'000; }, 60'000));
    EXPECT_FALSE(page().hostPlayback().state()._loadedMainPath.has_value())
        << "an import does not load the track";
    // The model counts in milliseconds, the playback state in microseconds: 6,000,000 there is
    // 6000.0 here.
    EXPECT_EQ(model.durationMs(), 6000.0);
    EXPECT_EQ(page().hostPlayback().state()._mainPosition, 0);
}
