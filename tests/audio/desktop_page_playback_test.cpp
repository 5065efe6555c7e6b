// The main transport through the page's operations, on the null output: every position below is
// heard time on the output's virtual clock.
#include "audio/kvo_host_playback.h"
#include "cut_studio/kvo_cut_capture.h"
#include "kvo_host_playback_probe.h"
#include "kvo_playback_page.h"
#include "server/kvo_host_server.h"
#include "stage/kvo_brimlo_mode.h"
#include "store/kvo_team_library.h"

#include <QRegularExpression>

#include <functional>

namespace {

using DesktopPagePlayback = KvoPlaybackPageTest;

// The first start loads the file itself; nothing was loaded before. A pause then keeps the
// position, and the next start goes on from it.
TEST_F(DesktopPagePlayback, PlayLoadsTheCurrentTrackAndPlaysFromWhereItStands) {
    kvoWait(page().hostPlayback()._playMain());
    EXPECT_TRUE(page().hostPlayback().state()._mainPlaying);
    EXPECT_EQ(page().hostPlayback().state()._loadedMainPath, libraryFile(QStringLiteral("teams/a/a.wav")));
    EXPECT_EQ(page().hostPlayback().mainPlayer()->state(), KvoPlayerState::playing);
    EXPECT_EQ(page().hostPlayback().mainPlayer()->volume(), 1.0);
    play(1500);
    EXPECT_EQ(positionMs(), 1500);
    // The state holds the length in microseconds, while the positions compared here are in
    // milliseconds.
    EXPECT_EQ(page().hostPlayback().state()._mainDuration, 10'000'000);

    kvoWait(page().hostPlayback()._pausePlaybackGlobal());
    EXPECT_FALSE(page().hostPlayback().state()._mainPlaying);
    // Audio heard during the pause must not move the position: it stays at 1500 ms, so the 500 ms
    // after the resume give 2000 ms.
    play(300);
    EXPECT_EQ(positionMs(), 1500);
    kvoWait(page().hostPlayback()._playMain());
    play(500);
    EXPECT_EQ(positionMs(), 2000);
}

// A global pause of the playing main track (or of a cut) under each rule.
TEST_F(DesktopPagePlayback, GlobalPauseKeepsOrRewindsThePosition) {
    // The position is rewound when the team asks for it and neither split deck is open and the
    // caller does not want it kept. A cut is rewound even without the team's setting.
    struct Row {
        const char* name;
        bool pauseResetMode, hostSplit, remoteSplit, preserve, inCut;
        std::int64_t expectedMs;
    };
    const Row rows[] = {
        {"plain", false, false, false, false, false, 1200},
        {"pause-reset mode", true, false, false, false, false, 0},
        {"pause-reset mode, cut studio", true, true, false, false, false, 1200},
        {"pause-reset mode, remote split deck", true, false, true, false, false, 1200},
        {"pause-reset mode, position kept", true, false, false, true, false, 1200},
        {"cut", false, false, false, false, true, 0},
    };
    const std::int64_t cutStartMs = 2000;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KvoJson extra = KvoJson::object();
        extra["pauseResetMode"] = row.pauseResetMode;
        extra["segments"] =
            KvoJson::array({KvoJson::object({{"name", "Cut"}, {"start", 2.0}, {"end", 8.0}})});
        setTeams({team("a", "teams/a/a.wav", extra)}, QStringLiteral("a"));
        // Both split flags live on the page and survive a row, so each row has to set them, also
        // to false.
        page()._hostDeckSplitMode = row.hostSplit;
        page().hostServer().setRemoteDeckSplitMode(row.remoteSplit);
        // The row before may have left the track at 1200 ms; without this the next start would
        // continue from there.
        kvoWait(page().hostPlayback()._resetMain());
        if (row.inCut) {
            kvoWait(page().hostPlayback()._playCut(0));
            ASSERT_EQ(page().hostPlayback().state()._activeCutIndex, 0);
        } else {
            kvoWait(page().hostPlayback()._playMain());
        }
        ASSERT_TRUE(page().hostPlayback().state()._mainPlaying);
        play(1200);
        // The position counts from the start of the track, not of the cut: 2000 + 1200 = 3200 ms.
        ASSERT_EQ(positionMs(), row.inCut ? cutStartMs + 1200 : 1200);

        kvoWait(page().hostPlayback()._pausePlaybackGlobal(row.preserve));
        EXPECT_FALSE(page().hostPlayback().state()._mainPlaying);
        EXPECT_FALSE(page().hostPlayback().state()._activeCutIndex.has_value());
        EXPECT_EQ(positionMs(), row.expectedMs);
        play(100);
        // Asks the player itself, after another 100 ms of audio, so a player that kept running
        // behind a correct state would be caught.
        EXPECT_EQ(page().hostPlayback().mainPlayer()->position(), row.expectedMs);
    }
}

TEST_F(DesktopPagePlayback, PauseWithoutResetKeepsACutPausedAndTheGuardBusy) {
    KvoJson extra = KvoJson::object();
    // Set on purpose: even a team that rewinds on pause must keep its position with this kind of
    // pause.
    extra["pauseResetMode"] = true;
    extra["segments"] = KvoJson::array({KvoJson::object({{"name", "Cut"}, {"start", 2.0}, {"end", 8.0}})});
    setTeams({team("a", "teams/a/a.wav", extra)}, QStringLiteral("a"));
    kvoWait(page().hostPlayback()._playCut(0));
    play(500);
    // Unlike the global pause, this one leaves the cut active at 2000 + 500 = 2500 ms. The guard
    // therefore still reports playback, although nothing sounds.
    kvoWait(page().hostPlayback()._pausePlaybackWithoutReset());
    EXPECT_FALSE(page().hostPlayback().state()._mainPlaying);
    EXPECT_EQ(page().hostPlayback().state()._activeCutIndex, 0);
    EXPECT_EQ(positionMs(), 2500);
    EXPECT_TRUE(page().hostPlayback()._stagePlaybackActive());
    kvoWait(page().hostPlayback()._playMain()); // refused while the paused cut is active
    EXPECT_FALSE(page().hostPlayback().state()._mainPlaying);
    // Ending the cut is what releases the guard; it also takes the track back to its start.
    kvoWait(page().hostPlayback()._finishActiveCut());
    EXPECT_EQ(positionMs(), 0);
    EXPECT_FALSE(page().hostPlayback()._stagePlaybackActive());
}

TEST_F(DesktopPagePlayback, ACutEndsAtItsEndAndReturnsToTheStart) {
    KvoJson extra = KvoJson::object();
    extra["segments"] = KvoJson::array({KvoJson::object({{"name", "Cut"}, {"start", 3.0}, {"end", 4.5}})});
    setTeams({team("a", "teams/a/a.wav", extra)}, QStringLiteral("a"));
    kvoWait(page().hostPlayback()._playMain()); // the duration is known from here on
    kvoWait(page().hostPlayback()._pausePlaybackGlobal());
    kvoWait(page().hostPlayback()._playCut(0));
    EXPECT_EQ(page().hostPlayback().state()._activeCutStart, 3.0);
    EXPECT_EQ(page().hostPlayback().state()._activeCutEnd, 4.5);
    EXPECT_EQ(page().hostPlayback().mainPlayer()->volume(), 1.0);
    // The cut is 1500 ms long: after 1490 ms it still plays, and the next 20 ms carry it past its
    // end.
    play(1490);
    EXPECT_EQ(page().hostPlayback().state()._activeCutIndex, 0);
    EXPECT_TRUE(page().hostPlayback().state()._mainPlaying);
    play(20);
    // The end is handled asynchronously, so the test waits for the state instead of checking
    // straight after the audio.
    ASSERT_TRUE(until([&]() { return !page().hostPlayback().state()._activeCutIndex.has_value(); }));
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(page().hostPlayback().state()._mainPlaying);
    EXPECT_EQ(positionMs(), 0);
    EXPECT_EQ(page().hostPlayback().mainPlayer()->state(), KvoPlayerState::paused);
    EXPECT_EQ(page().hostPlayback().mainPlayer()->position(), 0);
}

TEST_F(DesktopPagePlayback, ACutOutsideTheTrackIsRefusedWithANotice) {
    KvoJson extra = KvoJson::object();
    // The first cut starts exactly at the length of the 10 s track, which already counts as
    // outside. The second has the same start and end, so it would play nothing.
    extra["segments"] = KvoJson::array({KvoJson::object({{"name", "Out"}, {"start", 10.0}, {"end", 12.0}}),
                                        KvoJson::object({{"name", "Empty"}, {"start", 5.0}, {"end", 5.0}})});
    setTeams({team("a", "teams/a/a.wav", extra)}, QStringLiteral("a"));
    // The check against the track's length needs that length, so the track is loaded without being
    // played.
    kvoWait(page().hostPlayback()._ensureMainTrackLoaded());
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(page().hostPlayback().state()._mainDuration, 10'000'000);
    kvoWait(page().hostPlayback()._playCut(0));
    EXPECT_EQ(page().shortcutNoticeText(), QStringLiteral("Der Cut-Start liegt außerhalb des Liedes."));
    kvoWait(page().hostPlayback()._playCut(1));
    EXPECT_EQ(page().shortcutNoticeText(), QStringLiteral("Das Cut-Ende muss nach dem Start liegen."));
    EXPECT_FALSE(page().hostPlayback().state()._mainPlaying);
    EXPECT_FALSE(kvoPlaybackProbe(page())._mainTrackWarmupPaused); // a failed start lets the warm-up go on
}

TEST_F(DesktopPagePlayback, SeekDuringACutTurnsItIntoMainPlayback) {
    KvoJson extra = KvoJson::object();
    extra["segments"] = KvoJson::array({KvoJson::object({{"name", "Cut"}, {"start", 1.0}, {"end", 2.0}})});
    setTeams({team("a", "teams/a/a.wav", extra)}, QStringLiteral("a"));
    kvoWait(page().hostPlayback()._playCut(0));
    play(300);
    // The target lies outside the cut from 1 to 2 s. The seek drops the cut but keeps the music
    // going.
    kvoWait(page().hostPlayback()._seekMain(6'000'000));
    EXPECT_FALSE(page().hostPlayback().state()._activeCutIndex.has_value());
    EXPECT_TRUE(page().hostPlayback().state()._mainPlaying);
    EXPECT_EQ(positionMs(), 6000);
    // Runs longer than the whole cut lasted, so a cut end left behind would have stopped it.
    play(1500);
    EXPECT_TRUE(page().hostPlayback().state()._mainPlaying); // no cut end any more
    EXPECT_EQ(positionMs(), 7500);

    // A negative target is held at the start of the track.
    kvoWait(page().hostPlayback()._seekMain(-5'000'000));
    EXPECT_EQ(positionMs(), 0);
}

TEST_F(DesktopPagePlayback, CompletionLeavesTheTrackIdleAtTheStart) {
    // Leaves 300 ms of the 10 s track, so the 400 ms heard below run past its end.
    kvoWait(page().hostPlayback()._seekMain(9'700'000));
    kvoWait(page().hostPlayback()._playMain());
    play(400);
    ASSERT_TRUE(until([&]() { return !page().hostPlayback().state()._mainPlaying; }));
    EXPECT_EQ(positionMs(), 0);
    EXPECT_EQ(page().hostPlayback().mainPlayer()->position(), 0);
    // A finished track must be startable again without a reset, and from the start: 100 ms heard
    // give position 100.
    kvoWait(page().hostPlayback()._playMain());
    play(100);
    EXPECT_EQ(positionMs(), 100);
}

TEST_F(DesktopPagePlayback, ResetWhilePlayingDoesNothing) {
    kvoWait(page().hostPlayback()._playMain());
    play(700);
    // The reset is ignored while the track sounds, so a stray press cannot interrupt it; after a
    // pause the same call rewinds.
    kvoWait(page().hostPlayback()._resetMain());
    EXPECT_EQ(positionMs(), 700);
    kvoWait(page().hostPlayback()._pausePlaybackGlobal());
    kvoWait(page().hostPlayback()._resetMain());
    EXPECT_EQ(positionMs(), 0);
    EXPECT_EQ(page().hostPlayback().mainPlayer()->position(), 0);
}

TEST_F(DesktopPagePlayback, TheCountTrackPlayingBlocksPlay) {
    // Only the flag is set, no count track really plays: the guard goes by the page's state.
    page().hostPlayback().state()._isCzPlaying = true;
    kvoWait(page().hostPlayback()._playMain());
    EXPECT_FALSE(page().hostPlayback().state()._mainPlaying);
    // The refusal comes before any loading, so no path has been recorded.
    EXPECT_FALSE(page().hostPlayback().state()._loadedMainPath.has_value());
    page().hostPlayback().state()._isCzPlaying = false;
    kvoWait(page().hostPlayback()._playMain());
    EXPECT_TRUE(page().hostPlayback().state()._mainPlaying);
}

// Two starts that arrive while one prepares: only the first one plays.
TEST_F(DesktopPagePlayback, AStartUnderWayRefusesASecondStart) {
    KvoJson extra = KvoJson::object();
    extra["segments"] = KvoJson::array({KvoJson::object({{"name", "Cut"}, {"start", 4.0}, {"end", 6.0}})});
    setTeams({team("a", "teams/a/a.wav", extra)}, QStringLiteral("a"));
    // The call runs up to its first wait and returns an unfinished task. It already counts as a
    // start under way at that point.
    QCoro::Task<> first = page().hostPlayback()._playMain();
    ASSERT_FALSE(first.isReady()); // still preparing the track
    QCoro::Task<> cut = page().hostPlayback()._playCut(0);
    QCoro::Task<> again = page().hostPlayback()._playMain();
    // Both later calls are finished as soon as they return: they were refused on the spot and do
    // not queue behind the first.
    EXPECT_TRUE(cut.isReady());
    EXPECT_TRUE(again.isReady());
    kvoWait(std::move(first));
    EXPECT_TRUE(page().hostPlayback().state()._mainPlaying);
    EXPECT_FALSE(page().hostPlayback().state()._activeCutIndex.has_value());
    // The count of starts under way has to return to 0 once the start is over.
    EXPECT_EQ(kvoPlaybackProbe(page())._playbackStartsInProgress, 0);
    play(200);
    // 200 ms shows the main track from its start; the cut would have begun at 4000 ms.
    EXPECT_EQ(positionMs(), 200);
}

TEST_F(DesktopPagePlayback, TheCapturesOwnStartStillPasses) {
    // An open capture refuses an ordinary start. The argument `true` below marks the start that
    // belongs to the capture and is let through.
    page()._cutCapture->setCaptureStart(0);
    kvoWait(page().hostPlayback()._playMain());
    EXPECT_FALSE(page().hostPlayback().state()._mainPlaying);
    kvoWait(page().hostPlayback()._playMain(true));
    EXPECT_TRUE(page().hostPlayback().state()._mainPlaying);
}

TEST_F(DesktopPagePlayback, LoadsQueueBehindAFailingLoad) {
    const QString broken = libraryFile(QStringLiteral("teams/a/broken.mp3"));
    // The content is not audio, so this load finds its file and fails later than the one for the
    // missing file.
    kvoWriteFileBytes(broken, QByteArray("not audio at all"));
    // All four loads are requested before the first is awaited. They run one after the other in
    // the order of the calls, and neither failure keeps the good load from its turn.
    QCoro::Task<bool> missing =
        page().hostPlayback()._ensureMainTrackPathLoaded(QStringLiteral("teams/x/none.wav"));
    QCoro::Task<bool> failing =
        page().hostPlayback()._ensureMainTrackPathLoaded(QStringLiteral("teams/a/broken.mp3"));
    QCoro::Task<bool> good =
        page().hostPlayback()._ensureMainTrackPathLoaded(QStringLiteral("teams/b/b.wav"));
    QCoro::Task<bool> none = page().hostPlayback()._ensureMainTrackPathLoaded(std::nullopt);
    EXPECT_FALSE(kvoWait(std::move(missing)));
    EXPECT_FALSE(kvoWait(std::move(failing)));
    // The good load has been requested but has not landed yet, and the failed ones leave no path
    // behind.
    EXPECT_FALSE(page().hostPlayback().state()._loadedMainPath.has_value());
    EXPECT_TRUE(kvoWait(std::move(good)));
    EXPECT_EQ(page().hostPlayback().state()._loadedMainPath, libraryFile(QStringLiteral("teams/b/b.wav")));
    EXPECT_FALSE(kvoWait(std::move(none)));
    const QStringList logs = page()._logs;
    // One line for each failed load, in the order of the calls. The successful load writes none,
    // and a load without a reference is shown as \"-\".
    ASSERT_EQ(logs.size(), 3) << logs.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(logs.at(0).endsWith(QStringLiteral("Main-Track nicht gefunden: teams/x/none.wav")));
    EXPECT_TRUE(logs.at(1).contains(QStringLiteral("Main-Track konnte nicht vorbereitet werden: ")));
    EXPECT_TRUE(logs.at(2).endsWith(QStringLiteral("Main-Track nicht gefunden: -")));
}

// A team whose main track cannot be decoded, selected after a team whose track played: the deck,
// a notice and the state document tell so, nothing of the earlier track looks playable, and a
// start plays nothing and leaves no waiting notice behind.
TEST_F(DesktopPagePlayback, ATrackThatCannotBeDecodedShowsItsErrorAndNoLength) {
    // Two ways to be undecodable: a file without any bytes and a file with text in it.
    kvoWriteFileBytes(libraryFile(QStringLiteral("teams/e/leer.mp3")), QByteArray());
    kvoWriteFileBytes(libraryFile(QStringLiteral("teams/t/text.mp3")), QByteArray("kein Ton, nur Text\n"));
    setTeams({team("a", "teams/a/a.wav"), team("e", "teams/e/leer.mp3"), team("t", "teams/t/text.mp3")},
             QStringLiteral("a"));
    for (const char* id : {"e", "t"}) {
        SCOPED_TRACE(id);
        page().teamLibrary().selectTeam(QStringLiteral("a"));
        // Team a has to play first so that its length of 10 s is in the state; only then can the
        // test see whether that length wrongly survives the change.
        kvoWait(page().hostPlayback()._playMain());
        play(200);
        kvoWait(page().hostPlayback()._pausePlaybackGlobal());
        ASSERT_EQ(page().hostPlayback().state()._mainDuration, 10'000'000);
        ASSERT_FALSE(page().hostPlayback().state()._mainTrackError.has_value());

        page().teamLibrary().selectTeam(QString::fromUtf8(id));
        // The selection loads its track after a delay on the page clock, so without this step no
        // error would turn up.
        t.clock.advance(1000); // the selection's preload
        ASSERT_TRUE(until([&]() { return page().hostPlayback().state()._mainTrackError.has_value(); }));
        const QString error = *page().hostPlayback().state()._mainTrackError;
        EXPECT_TRUE(error.startsWith(QStringLiteral("Main-Track konnte nicht vorbereitet werden: ")))
            << error.toStdString();
        EXPECT_EQ(page().hostPlayback().state()._mainDuration, 0);
        EXPECT_EQ(page().shortcutNoticeText(), error);
        // The state document gives the length in seconds, as a floating-point number, unlike the
        // microseconds of the state.
        EXPECT_EQ(page().hostServer()._nativeStatePayload(QString())["duration"], 0.0);

        // Emptied so that the notice seen after the start was put there by the start, not by the
        // preload.
        page()._shortcutNoticeText.reset();
        kvoWait(page().hostPlayback()._playMain());
        EXPECT_FALSE(page().hostPlayback().state()._mainPlaying);
        EXPECT_NE(page().hostPlayback().mainPlayer()->state(), KvoPlayerState::playing);
        EXPECT_EQ(page().shortcutNoticeText(), error) << "the waiting notice gave way to the error";
        EXPECT_EQ(page().hostPlayback().state()._mainDuration, 0);
        EXPECT_EQ(page().hostServer()._nativeStatePayload(QString())["duration"], 0.0);
    }
    // A playable team again: its length, no error.
    page().teamLibrary().selectTeam(QStringLiteral("a"));
    // The selection alone removes the error; no load has to finish first.
    EXPECT_FALSE(page().hostPlayback().state()._mainTrackError.has_value());
    kvoWait(page().hostPlayback()._playMain());
    EXPECT_TRUE(page().hostPlayback().state()._mainPlaying);
    EXPECT_EQ(page().hostPlayback().state()._mainDuration, 10'000'000);
}

// A team whose main track is missing from the start, or that has none, selected after a team whose
// track played: the deck, the log and the state document tell so (a missing file also as a notice)
// and nothing of the earlier track looks playable; a start plays nothing and tells it again. Back on
// the first team, its length is there again without a start.
TEST_F(DesktopPagePlayback, ATrackMissingFromTheStartOrNoneShowsItsErrorAndNoLength) {
    // Team w names a file that does not exist and team n names none. Both give an error, but only
    // the first also gives a notice.
    setTeams({team("a", "teams/a/a.wav"), team("w", "teams/w/gibtsnicht.mp3"), team("n", "")},
             QStringLiteral("a"));
    // Counts the log lines whose message is exactly this text: after the closing bracket of the
    // prefix and up to the end of the line. The text is escaped because dots in a file name would
    // otherwise match any character.
    const auto logged = [this](const QString& text) {
        return page()._logs.filter(QRegularExpression(QStringLiteral("\\] ") + QRegularExpression::escape(text) +
                                                      QLatin1Char('$')))
            .size();
    };
    const auto document = [this]() { return page().hostServer()._nativeStatePayload(QString()); };
    const struct {
        const char* id;
        QString error;
        bool notice;
    } rows[] = {
        {"w", QStringLiteral("Main-Track nicht gefunden: teams/w/gibtsnicht.mp3"), true},
        {"n", QStringLiteral("Main-Track nicht gefunden: -"), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        page().teamLibrary().selectTeam(QStringLiteral("a"));
        kvoWait(page().hostPlayback()._playMain());
        play(200);
        kvoWait(page().hostPlayback()._pausePlaybackGlobal());
        ASSERT_EQ(page().hostPlayback().state()._mainDuration, 10'000'000);
        ASSERT_EQ(document()["mainTrackError"], "");
        // Emptied after team a has played, so the counts of 1 and 2 below start from zero in each
        // row.
        page()._logs.clear();
        page()._shortcutNoticeText.reset();

        page().teamLibrary().selectTeam(QString::fromUtf8(row.id));
        t.clock.advance(1000); // the selection's preload
        ASSERT_TRUE(until([&]() { return page().hostPlayback().state()._mainTrackError.has_value(); }));
        EXPECT_EQ(*page().hostPlayback().state()._mainTrackError, row.error);
        EXPECT_EQ(page().hostPlayback().state()._mainDuration, 0);
        // A path left over from team a would make its track look loaded although another team is
        // selected.
        EXPECT_FALSE(page().hostPlayback().state()._loadedMainPath.has_value()) << "no waveform of team a";
        EXPECT_EQ(logged(row.error), 1) << page()._logs.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(page().shortcutNoticeText(), row.notice ? row.error : QString());
        EXPECT_EQ(document()["duration"], 0.0);
        EXPECT_EQ(document()["mainTrackError"], kvoToUtf8(row.error));
        // The warm-up of the same selection finds the same: it is not told twice.
        kvoWait(page().hostPlayback()._precacheCurrentTeamAudio());
        EXPECT_EQ(logged(row.error), 1);

        // The start tries the track again and reports the failure once more, unlike the warm-up,
        // which keeps quiet about an error already told.
        kvoWait(page().hostPlayback()._playMain());
        EXPECT_FALSE(page().hostPlayback().state()._mainPlaying);
        EXPECT_NE(page().hostPlayback().mainPlayer()->state(), KvoPlayerState::playing);
        EXPECT_EQ(logged(row.error), 2) << "a start tells it again";
        EXPECT_EQ(page().hostPlayback().state()._mainDuration, 0);
        EXPECT_EQ(document()["duration"], 0.0);
        EXPECT_EQ(document()["mainTrackError"], kvoToUtf8(row.error));
    }
    // The playable team again: no error, and its length once the selection's preload loaded it.
    page().teamLibrary().selectTeam(QStringLiteral("a"));
    // The error goes with the selection itself, while the length comes only after the preload on
    // the page clock.
    EXPECT_EQ(document()["mainTrackError"], "");
    t.clock.advance(1000);
    ASSERT_TRUE(until([&]() { return page().hostPlayback().state()._mainDuration == 10'000'000; }));
    EXPECT_EQ(document()["duration"], 10.0);
    kvoWait(page().hostPlayback()._playMain());
    EXPECT_TRUE(page().hostPlayback().state()._mainPlaying);
}

// Tracks missing when their teams were selected, whose files come back (copied into the library
// again, the stick plugged in again): a new selection finds them, and so does a start without one;
// the deck and the state document then show the track, not the error.
TEST_F(DesktopPagePlayback, AMissingTrackWhoseFileComesBackPlaysAfterASelectionOrAStart) {
    // These two files lie outside the library and are referenced by their full path, as a file on
    // a removable drive would be.
    const QString stick = t.root.filePath(QStringLiteral("usb/stick.wav"));
    const QString stickAgain = t.root.filePath(QStringLiteral("usb/stick-start.wav"));
    // Teams s and u are selected again after their file returns; t and v are only started. Each
    // way is tried with a library file and with a full path.
    setTeams({team("a", "teams/a/a.wav"), team("s", "teams/S/weg.wav"), team("u", qPrintable(stick)),
              team("t", "teams/S/weg-start.wav"), team("v", qPrintable(stickAgain))},
             QStringLiteral("a"));
    const auto document = [this]() { return page().hostServer()._nativeStatePayload(QString()); };
    // Creates the folder as well, since neither place exists yet. The tone lasts 6 s and team a's
    // track 10 s, so the length tells which track is loaded.
    const auto writeSine = [this](const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        const KvoAudioFormat format = t.engine->format();
        return kvoWriteAudioFile(path,
                                 *kvoSinePcm(format, kvoMsToFrames(6'000, format.sampleRate), 440.0, 0.3));
    };
    // Team a, once its track is loaded: no load of it is left to land on the next team.
    const auto selectPlayable = [this]() {
        page().teamLibrary().selectTeam(QStringLiteral("a"));
        t.clock.advance(1000);
        kvoWait(page().hostPlayback()._ensureMainTrackLoaded()); // behind the selection's own load
        // Path and length are both awaited, because the length alone could still be missing when
        // the path is set.
        return until([&]() {
            return page().hostPlayback().state()._loadedMainPath ==
                       libraryFile(QStringLiteral("teams/a/a.wav")) &&
                   page().hostPlayback().state()._mainDuration == 10'000'000;
        });
    };
    const struct {
        const char* id;
        QString file;
        bool reselect; // else a start alone
    } rows[] = {
        {"s", libraryFile(QStringLiteral("teams/S/weg.wav")), true},
        {"u", stick, true},
        {"t", libraryFile(QStringLiteral("teams/S/weg-start.wav")), false},
        {"v", stickAgain, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        ASSERT_TRUE(selectPlayable());
        page().teamLibrary().selectTeam(QString::fromUtf8(row.id));
        t.clock.advance(1000); // the selection's preload
        ASSERT_TRUE(until([&]() { return page().hostPlayback().state()._mainTrackError.has_value(); }));
        EXPECT_TRUE(page().hostPlayback().state()._mainTrackError->startsWith(
            QStringLiteral("Main-Track nicht gefunden: ")));

        // Written only after the error was recorded, so the page has already settled on the track
        // being missing.
        ASSERT_EQ(writeSine(row.file), QString());
        if (row.reselect) {
            // Team a goes in between so that selecting the team again is a real change of team.
            ASSERT_TRUE(selectPlayable());
            page().teamLibrary().selectTeam(QString::fromUtf8(row.id));
            t.clock.advance(1000);
            EXPECT_TRUE(until([&]() { return page().hostPlayback().state()._mainDuration == 6'000'000; }));
            EXPECT_EQ(document()["mainTrackError"], "");
            EXPECT_EQ(document()["duration"], 6.0);
        }
        // For t and v this is the first look at the file since it came back: the start has to
        // search again instead of trusting the recorded error.
        kvoWait(page().hostPlayback()._playMain());
        EXPECT_TRUE(page().hostPlayback().state()._mainPlaying);
        EXPECT_FALSE(page().hostPlayback().state()._mainTrackError.has_value());
        EXPECT_EQ(page().hostPlayback().state()._loadedMainPath, row.file);
        EXPECT_EQ(document()["mainTrackError"], "");
        EXPECT_EQ(document()["duration"], 6.0);
        // Stops the track so that the next row does not change teams during playback.
        kvoWait(page().hostPlayback()._pausePlaybackGlobal());
    }
}

// A track that cannot be decoded or is missing: the deck and the state document name a library
// file by its reference and any other file by its file name; only the host's log tells where the
// file lies.
TEST_F(DesktopPagePlayback, ATrackErrorShowsNoFolderOfTheHost) {
    // Three cases: a library file that cannot be decoded, an outside file that cannot be decoded
    // and an outside file that is missing.
    kvoWriteFileBytes(libraryFile(QStringLiteral("teams/S/zero.mp3")), QByteArray());
    const QString stick = t.root.filePath(QStringLiteral("usb/kaputt.mp3"));
    kvoWriteFileBytes(stick, QByteArray("kein Ton, nur Text\n"));
    const QString gone = t.root.filePath(QStringLiteral("usb/weg.mp3"));
    setTeams({team("a", "teams/a/a.wav"), team("z", "teams/S/zero.mp3"), team("k", qPrintable(stick)),
              team("w", qPrintable(gone))},
             QStringLiteral("a"));
    const struct {
        // `file` is the full path expected in the log, and `name` is the part the deck and the
        // state document may show.
        const char* id;
        QString file;
        QString name;
    } rows[] = {
        {"z", libraryFile(QStringLiteral("teams/S/zero.mp3")), QStringLiteral("teams/S/zero.mp3")},
        {"k", stick, QStringLiteral("kaputt.mp3")},
        {"w", gone, QStringLiteral("weg.mp3")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        page().teamLibrary().selectTeam(QStringLiteral("a"));
        t.clock.advance(1000);
        // Emptied after team a's selection, so that the search for the path sees only what this
        // row's team causes.
        page()._logs.clear();
        page().teamLibrary().selectTeam(QString::fromUtf8(row.id));
        t.clock.advance(1000);
        ASSERT_TRUE(until([&]() { return page().hostPlayback().state()._mainTrackError.has_value(); }));
        const QString shown = QString::fromStdString(
            page().hostServer()._nativeStatePayload(QString())["mainTrackError"].get<std::string>());
        EXPECT_EQ(shown, *page().hostPlayback().state()._mainTrackError);
        // The name must follow the colon directly, which leaves no room for a folder in front of
        // it. For kaputt.mp3 the text has to contain \": kaputt.mp3\".
        EXPECT_TRUE(shown.contains(QStringLiteral(": ") + row.name)) << shown.toStdString();
        EXPECT_FALSE(shown.contains(t.root.path())) << shown.toStdString();
        // Catches a folder that does not contain the test's root, such as a shortened or relative
        // path.
        EXPECT_FALSE(shown.contains(QLatin1Char('/') + row.name)) << shown.toStdString();
        // The log is the one place where the full path must appear, so that the host's operator
        // can find the file.
        EXPECT_FALSE(page()._logs.filter(row.file).isEmpty())
            << page()._logs.join(QLatin1Char('\n')).toStdString();
    }
}

// A start that ends without playing (the team changed while its track was prepared) takes its
// waiting notice away.
TEST_F(DesktopPagePlayback, AStartThatDoesNotPlayTakesItsWaitingNoticeAway) {
    QCoro::Task<> starting = page().hostPlayback()._playMain();
    // Waits until the notice is up; otherwise its absence at the end would prove nothing.
    ASSERT_TRUE(until([&]() { return page().shortcutNoticeText() == kvoMainTrackWaitNotice; }));
    // Changes the current team while the start is still preparing the track of team a. The start
    // notices this when it goes on and does not play.
    page().teamLibrary().setCurrentId(QStringLiteral("b"));
    kvoWait(std::move(starting));
    EXPECT_FALSE(page().hostPlayback().state()._mainPlaying);
    EXPECT_FALSE(page().shortcutNoticeVisible());
}

// The main track is found like every other track of the library: in the library folder, else in
// the runtime folder's library; a reference that climbs out of both is not played.
TEST_F(DesktopPagePlayback, TheMainTrackIsResolvedLikeTheOtherTracksOfTheLibrary) {
    const QString runtime = t.root.filePath(QStringLiteral("runtime"));
    page()._runtimeDir = runtime;
    const QString shipped = runtime + QStringLiteral("/library/demo/shipped.wav");
    // The file does exist at this place outside the library. It serves as the source of the copy
    // below, and it makes sure the last check fails because of the path and not because of a
    // missing file.
    ASSERT_TRUE(writeTrack(QStringLiteral("../../runtime-source.wav"), 3'000));
    // QFile::copy does not create folders, so the target's folder has to be there first.
    QDir().mkpath(QFileInfo(shipped).absolutePath());
    ASSERT_TRUE(QFile::copy(libraryFile(QStringLiteral("../../runtime-source.wav")), shipped));

    // The library folder has no demo/shipped.wav, so the search goes on to the library below the
    // runtime folder.
    EXPECT_TRUE(
        kvoWait(page().hostPlayback()._ensureMainTrackPathLoaded(QStringLiteral("demo/shipped.wav"))));
    EXPECT_EQ(page().hostPlayback().state()._loadedMainPath, shipped);
    EXPECT_TRUE(kvoWait(page().hostPlayback()._ensureMainTrackPathLoaded(QStringLiteral("teams\\a\\a.wav"))))
        << "a reference written with backslashes";
    EXPECT_EQ(page().hostPlayback().state()._loadedMainPath, libraryFile(QStringLiteral("teams/a/a.wav")));
    // Refused with the same message as a missing file, although the file is there.
    EXPECT_FALSE(kvoWait(
        page().hostPlayback()._ensureMainTrackPathLoaded(QStringLiteral("../../runtime-source.wav"))));
    EXPECT_TRUE(
        page()._logs.last().endsWith(QStringLiteral("Main-Track nicht gefunden: ../../runtime-source.wav")));
}

TEST_F(DesktopPagePlayback, LoadingTheLoadedTrackAgainNeitherStopsNorRewinds) {
    kvoWait(page().hostPlayback()._playMain());
    play(800);
    // Reports success for the track already loaded and leaves the player alone: 800 + 200 = 1000
    // ms, with neither a gap nor a rewind.
    EXPECT_TRUE(kvoWait(page().hostPlayback()._ensureMainTrackLoaded()));
    play(200);
    EXPECT_EQ(page().hostPlayback().mainPlayer()->state(), KvoPlayerState::playing);
    EXPECT_EQ(positionMs(), 1000);
}

TEST_F(DesktopPagePlayback, AStartedCountTrackIsStoppedWhenItMayNotPlay) {
    kvoWait(page().hostPlayback().cadenzoPlayer()->setSource(libraryFile(QStringLiteral("teams/b/b.wav"))));
    // The flag and the player are set directly, past the page's own start of the count track, so
    // the page gets no chance to refuse beforehand and has to stop a player that already runs.
    page().hostPlayback().state()._isCzPlaying = true;
    kvoWait(page().hostPlayback().cadenzoPlayer()->resume());
    ASSERT_TRUE(
        until([&]() { return page().hostPlayback().cadenzoPlayer()->state() == KvoPlayerState::paused; }));
    // Stopping it also corrects the state: the flag goes off and the position returns to 0.
    EXPECT_FALSE(page().hostPlayback().state()._isCzPlaying);
    EXPECT_EQ(page().hostPlayback().state()._czPosition, 0);
}

} // namespace

namespace {

using DesktopPageVolume = KvoPlaybackPageTest;

TEST_F(DesktopPageVolume, ClampsStoresAndSetsThePlayers) {
    setTeams({team("a", "teams/a/a.wav", {{"volMain", 40}}), team("b", "teams/b/b.wav", {{"volMain", 70}})},
             QStringLiteral("a"));
    page().hostPlayback().state()._volMain = 40;
    // Values above 100 are held at 100. Without a team id the current team is meant, so its stored
    // volume changes along with both players.
    page().hostPlayback()._setMainVolume(150);
    EXPECT_EQ(page().hostPlayback().state()._volMain, 100);
    EXPECT_EQ(page().teamLibrary().teams().at(0).volMain(), 100);
    EXPECT_EQ(page().hostPlayback().mainPlayer()->volume(), 1.0);
    EXPECT_EQ(page().hostPlayback().extraTrackPlayer()->volume(), 1.0);
    // The change is not sent at once but by a timer, whose presence stands for a pending push in
    // this test.
    ASSERT_TRUE(page().hostServer().volumePushTimer());
    EXPECT_TRUE(page().hostServer().volumePushTimer()->isActive());

    // The current value on the current team: nothing happens, nothing is published.
    t.clock.advance(200);
    // Removes the pending push of the first change, so that a timer found below could only come
    // from the repeated call.
    page().hostServer().cancelVolumePush();
    page().hostPlayback()._setMainVolume(100, QStringLiteral("a"));
    EXPECT_FALSE(page().hostServer().volumePushTimer());

    // Another team: only its stored volume.
    page().hostPlayback()._setMainVolume(25, QStringLiteral("b"));
    EXPECT_EQ(page().teamLibrary().teams().at(1).volMain(), 25);
    EXPECT_EQ(page().hostPlayback().state()._volMain, 100);
    EXPECT_EQ(page().hostPlayback().mainPlayer()->volume(), 1.0);

    // The stage mode keeps both players at full volume.
    page()._brimlo->_competitionMode = true;
    // The new volume is still recorded in the state and on the team, so it holds again once a cut
    // or the normal mode uses it.
    page().hostPlayback()._setMainVolume(30);
    EXPECT_EQ(page().hostPlayback().state()._volMain, 30);
    EXPECT_EQ(page().teamLibrary().teams().at(0).volMain(), 30);
    EXPECT_EQ(page().hostPlayback().mainPlayer()->volume(), 1.0);
    EXPECT_EQ(page().hostPlayback().extraTrackPlayer()->volume(), 1.0);
}

TEST_F(DesktopPageVolume, TheStageModePlaysTheTrackAtFullVolumeAndACutAtTheTeamVolume) {
    KvoJson extra = KvoJson::object();
    extra["volMain"] = 40;
    extra["segments"] = KvoJson::array({KvoJson::object({{"name", "Cut"}, {"start", 1.0}, {"end", 2.0}})});
    setTeams({team("a", "teams/a/a.wav", extra)}, QStringLiteral("a"));
    // The state's volume is set by hand to match the team's 40, which the player receives as 0.4.
    page().hostPlayback().state()._volMain = 40;
    kvoWait(page().hostPlayback()._playCut(0));
    EXPECT_EQ(page().hostPlayback().mainPlayer()->volume(), 0.4);
    kvoWait(page().hostPlayback()._pausePlaybackGlobal());
    kvoWait(page().hostPlayback()._playMain());
    EXPECT_EQ(page().hostPlayback().mainPlayer()->volume(), 0.4);
    kvoWait(page().hostPlayback()._pausePlaybackGlobal());

    page()._brimlo->_competitionMode = true;
    kvoWait(page().hostPlayback()._playMain()); // prepares the show track first
    EXPECT_TRUE(page().hostPlayback().state()._mainPlaying);
    // The start in this mode also leaves the show track prepared, which the page did not need for
    // the starts before.
    EXPECT_TRUE(page()._brimlo->_competitionTrackReady());
    EXPECT_EQ(page().hostPlayback().mainPlayer()->volume(), 1.0);
    kvoWait(page().hostPlayback()._pausePlaybackGlobal());
    kvoWait(page().hostPlayback()._playCut(0));
    // The mode is still on, but a cut goes by the team's volume and brings the player back from
    // 1.0 to 0.4.
    EXPECT_EQ(page().hostPlayback().mainPlayer()->volume(), 0.4);
}

// Before the boot is done, a volume of 0 shows nothing. Afterwards either volume at 0 is enough:
// first the main volume, then the count track's with the main volume at 10.
TEST_F(DesktopPageVolume, NoOutputOverlayOnlyAfterTheBootWithAVolumeAtZero) {
    page().hostPlayback().state()._volMain = 0;
    EXPECT_FALSE(page().hostPlayback()._showNoOutputOverlay());
    page()._bootDone = true;
    EXPECT_TRUE(page().hostPlayback()._showNoOutputOverlay());
    page().hostPlayback().state()._volMain = 10;
    EXPECT_FALSE(page().hostPlayback()._showNoOutputOverlay());
    page().hostPlayback().state()._volCz = 0;
    EXPECT_TRUE(page().hostPlayback()._showNoOutputOverlay());
}

// The trace lines written while the main track starts, in their order.
class DesktopPageTrace : public KvoPlaybackPageTest {
protected:
    // The order matters. The variable is set before the restart, so that it is in place when
    // things are built anew; the base set-up then works on the restarted page. The capture comes
    // last, which keeps the set-up's own lines out of the events compared below.
    void SetUp() override {
        trace = std::make_unique<KvoScopedEnv>("KVO_TRANSPORT_TRACE", QStringLiteral("1"));
        t.restart();
        KvoPlaybackPageTest::SetUp();
        capture = std::make_unique<KvoTraceCapture>();
    }
    // The capture goes after the base has torn down, so it is still there for lines written during
    // the tear-down.
    void TearDown() override {
        KvoPlaybackPageTest::TearDown();
        capture.reset();
    }
    QStringList events() const { return capture->events(); }
    static KvoJson record(const QString& line) { return KvoTraceCapture::record(line); }

    std::unique_ptr<KvoScopedEnv> trace;
    std::unique_ptr<KvoTraceCapture> capture;
};

TEST_F(DesktopPageTrace, PlayWritesItsStepsInOrder) {
    kvoWait(page().hostPlayback()._playMain());
    // The full list is compared, so an extra, missing or swapped step fails. The file is stopped
    // and set between load.begin and load.ready, and the page reports itself as playing only after
    // the player has resumed.
    EXPECT_EQ(events(), QStringList({"play.request", "play.audioPrepared", "load.begin", "load.stop",
                                     "load.setSource", "load.ready", "play.loaded", "play.resume",
                                     "play.resume.done", "play.uiCommitted"}));
    // The numbering starts at 1 and rises by one with each line, so a lost or repeated line shows
    // up as a gap.
    int seq = 0;
    for (const QString& line : std::as_const(capture->lines())) {
        EXPECT_EQ(record(line)["seq"].get<int>(), ++seq) << line.toStdString();
    }
    const KvoJson committed = record(capture->lines().last());
    EXPECT_EQ(committed["event"], "play.uiCommitted");
    EXPECT_EQ(committed["uiPlaying"], true);
    EXPECT_EQ(committed["loaded"], true);
    EXPECT_EQ(committed["native"], false);
    EXPECT_TRUE(committed["owner"].is_null());

    // One position line per whole second of position.
    capture->lines().clear();
    // 2500 ms pass the marks of 1 and 2 s. Whole-number division turns a reported position such as
    // 1010 ms into 1, and a second line within the same second would appear as a duplicate.
    play(2500);
    QList<std::int64_t> positions;
    for (const QString& line : std::as_const(capture->lines())) {
        const KvoJson entry = record(line);
        if (entry["event"] == "player.position") {
            positions << entry["reportedPositionMs"].get<std::int64_t>() / 1000;
        }
    }
    EXPECT_EQ(positions, QList<std::int64_t>({1, 2}));
}

TEST_F(DesktopPageTrace, AppliedAndPushedStateTraceThePlaybackTheyReported) {
    // The applied state claims that playback runs. The trace records the claim, but its event says
    // that it is ignored.
    page().teamLibrary().applyStateData(KvoJson::object({{"isPlaying", true}}), QStringLiteral("Server"));
    ASSERT_EQ(events(), QStringList({"server.poll.ignorePlaybackSnapshot"}));
    EXPECT_EQ(record(capture->lines().at(0))["reportedPlaying"], true);
    page().teamLibrary().applyStateData(KvoJson::object(), QStringLiteral("Server"));
    EXPECT_TRUE(record(capture->lines().at(1))["reportedPlaying"].is_null()) << "no isPlaying in the map";
    page().teamLibrary().applyStateData(KvoJson::object({{"isPlaying", false}}), QStringLiteral("Server"),
                                        true);
    // The two lines are those of the first two calls; the third passes `true` as its last argument
    // and adds none.
    EXPECT_EQ(capture->lines().size(), 2) << "a poll that preserves playback writes no line";

    capture->lines().clear();
    // The value is text, not a boolean. The trace keeps it as it came, while the playback does not
    // start from it.
    kvoWait(page().hostServer()._applyNativePushState(KvoJson::object({{"mainPlaying", "yes"}})));
    ASSERT_EQ(events(), QStringList({"server.push.applyPlayback"}));
    EXPECT_EQ(record(capture->lines().at(0))["reportedPlaying"], "yes");
    EXPECT_FALSE(page().hostPlayback().state()._mainPlaying) << "only the JSON value true plays";
}

TEST_F(DesktopPageTrace, ATeamSelectionIsTracedWithItsToken) {
    page().teamLibrary().selectTeam(QStringLiteral("b"));
    EXPECT_EQ(events(), QStringList({"team.request", "team.accepted"}));
    // The request still carries the token in force before it, 0; accepting the team raises it to
    // 1.
    EXPECT_EQ(record(capture->lines().at(0))["selection"], 0);
    EXPECT_EQ(record(capture->lines().at(1))["selection"], 1);
}

} // namespace
