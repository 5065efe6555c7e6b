// A page that made its own audio engine (as the program does) going away while its main track is
// still being loaded, or while an operation waits for a player: the operation ends quietly instead
// of touching the players that are already gone.
#include "audio/kvo_host_playback.h"
#include "kvo_playback_page.h"

#include "audio/engine/kvo_audio_error.h"
#include "store/kvo_team_library.h"

namespace {

QCoro::Task<> loadMainTrack(KorvantoDesktopPageState& page, QString reference) {
    co_await page.hostPlayback()._ensureMainTrackPathLoadedNow(reference);
}

// Loads the current team's count track; records how it ended in `outcome` (the page may be gone
// by then): 1 loaded, 2 the player's disposal error.
QCoro::Task<> loadCountTrack(KorvantoDesktopPageState& page, std::shared_ptr<int> outcome) {
    try {
        co_await page.hostPlayback()._ensureCzTrackLoaded();
        *outcome = 1;
    } catch (const KvoAudioError& error) {
        *outcome = error.kind() == KvoAudioErrorKind::disposed ? 2 : 3;
    }
}

} // namespace

TEST_F(KvoPlaybackPageTest, APageWithItsOwnEngineGoingDuringALoadEndsTheLoadQuietly) {
    // A long track, so the decoding is still under way when the page goes.
    ASSERT_TRUE(writeTrack(QStringLiteral("teams/a/long.wav"), 120'000));
    // Each round lets the load get a little further before the page goes.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        KorvantoDesktopPageDeps deps{t.clock, *t.preferences, t.random};
        deps.channels = &t.channels;
        deps.installKeyboardHandler = false;
        deps.bootOnSetUp = false;
        auto owning = std::make_unique<KorvantoDesktopPageState>(std::move(deps));
        owning->setUp();
        owning->_startUnawaited(loadMainTrack(*owning, QStringLiteral("teams/a/long.wav")),
                                QStringLiteral("Laden fehlgeschlagen: "));
        for (int turn = 0; turn < round * 3; ++turn) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        owning.reset();
        QCoreApplication::sendPostedEvents();
    }
}

// At the program's end the page goes while the count track's load waits for the mixer to stop the
// player. The wait ends while the page is still whole, with the player's disposal error, instead of
// at the engine's end, where the load went on to call the count-track player that was gone.
TEST_F(KvoPlaybackPageTest, APageWithItsOwnEngineGoingWhileAPlayerOperationWaitsEndsItQuietly) {
    ASSERT_TRUE(writeTrack(QStringLiteral("teams/a/count.wav"), 1'000));
    KvoJson extra = KvoJson::object();
    extra["czTrack"] = "teams/a/count.wav";
    KorvantoDesktopPageDeps deps{t.clock, *t.preferences, t.random};
    deps.channels = &t.channels;
    deps.installKeyboardHandler = false;
    deps.bootOnSetUp = false;
    auto owning = std::make_unique<KorvantoDesktopPageState>(std::move(deps));
    owning->setUp();
    owning->teamLibrary().setTeams(KvoTeamList{team("a", "teams/a/a.wav", extra)});
    owning->teamLibrary().setCurrentId(QStringLiteral("a"));
    auto outcome = std::make_shared<int>(0);
    // Runs up to the stop of the count-track player, whose acknowledgement needs the loop.
    owning->_startUnawaited(loadCountTrack(*owning, outcome), QStringLiteral("Laden fehlgeschlagen: "));
    ASSERT_EQ(*outcome, 0) << "the stop still waits for the mixer";
    owning.reset();
    EXPECT_EQ(*outcome, 2) << "ended with the page, by the player's disposal";
    QCoreApplication::sendPostedEvents();
}
