// A page that made its own audio engine (as the program does) going away while its main track is
// still being loaded: the load ends quietly instead of touching the players that are already gone.
#include "kvo_playback_page.h"

namespace {

QCoro::Task<> loadMainTrack(KorvantoDesktopPageState& page, QString reference) {
    co_await page._ensureMainTrackPathLoadedNow(reference);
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
