// The count track on its own player: repeat runs, play permission and volume, on the null output.
#include "audio/kvo_host_playback.h"
#include "kvo_answering_cadenzo_picker.h"
#include "kvo_fake_file_picker.h"
#include "kvo_host_playback_probe.h"
#include "kvo_pellar_queued.h"
#include "kvo_playback_page.h"
#include "server/kvo_host_server.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_sync.h"

#include <string>

namespace {

// Plays a one-second count track through the page's host playback and checks page state, player
// state, log lines and saved team data after each step. The calls are coroutines finished with
// kvoWait, while audio moves on when a test calls play with a number of milliseconds, so a test
// must play before it can expect a completion or a new position. Team a is current and has a main,
// a count and an extra track; team b has just a main track.
class DesktopPageCadenzo : public KvoPlaybackPageTest {
protected:
    void SetUp() override {
        // The files are written before setTeams names them. The count track lasts one second, so
        // that several repeats fit in a few seconds of pulled audio, and both main tracks are much
        // longer.
        ASSERT_TRUE(writeTrack(QStringLiteral("teams/a/a.wav"), 10'000));
        ASSERT_TRUE(writeTrack(QStringLiteral("teams/a/count.wav"), 1'000));
        ASSERT_TRUE(writeTrack(QStringLiteral("teams/b/b.wav"), 8'000));
        KvoJson extra = KvoJson::object();
        extra["czTrack"] = "teams/a/count.wav";
        // The extra track points at the main track's own file. It needs no audio of its own,
        // because the tests just look at which source is playing.
        extra["extraTracks"] =
            KvoJson::array({KvoJson::object({{"id", "x1"}, {"name", "Intro"}, {"track", "teams/a/a.wav"}})});
        setTeams({team("a", "teams/a/a.wav", extra), team("b", "teams/b/b.wav")}, QStringLiteral("a"));
        // Counts the finished plays at the player itself, so that a test can compare the real
        // number of plays with the repeat counter that the page keeps.
        QObject::connect(page().hostPlayback().cadenzoPlayer(), &KvoAudioPlayer::completed,
                         [this] { ++completions; });
    }

    int completions = 0;
};

// Each run plays the count track as often as the setting says and then stands at its start.
TEST_F(DesktopPageCadenzo, RepeatRuns) {
    const struct {
        const char* repeat;
        int plays; // -1: still playing after five plays
    } rows[] = {{"3", 3}, {"1", 1}, {"Infinity", -1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.repeat);
        // The setting goes in first and the reset follows, so that the run begins at the start of
        // the track with the new number of repeats. The counter is cleared after the reset, which
        // keeps completions of the previous row out of this one.
        page().hostPlayback()._setCzRepeat(QString::fromUtf8(row.repeat));
        kvoWait(page().hostPlayback()._resetCadenzo());
        completions = 0;
        kvoWait(page().hostPlayback()._playCadenzo());
        ASSERT_TRUE(page().hostPlayback().state()._isCzPlaying);
        // An endless run has no last play to wait for, so five completions stand in for it. The
        // loop pulls at most 200 times 50 ms, which is 10 s of audio and enough for five plays of
        // a one-second track.
        const int limit = row.plays < 0 ? 5 : row.plays;
        for (int i = 0; i < 200 && completions < limit; ++i) {
            play(50);
        }
        ASSERT_EQ(completions, limit);
        // The last completion can be counted before the page has marked the run as ended, so a
        // finite row waits for that flag. For the endless row the condition is true at once.
        ASSERT_TRUE(
            until([this, &row] { return row.plays < 0 || !page().hostPlayback().state()._isCzPlaying; }));
        // Two more seconds are pulled, twice the length of the track. A finite run that wrongly
        // went on would show up as an additional completion, while the endless run has to get past
        // its five.
        for (int i = 0; i < 40; ++i) {
            play(50);
        }
        if (row.plays < 0) {
            EXPECT_TRUE(page().hostPlayback().state()._isCzPlaying);
            EXPECT_GT(completions, limit);
            // The value -1 stands for endless and is not counted down by the plays.
            EXPECT_EQ(kvoPlaybackProbe(page())._czRepeatsRemaining, -1);
            kvoWait(page().hostPlayback()._pausePlaybackGlobal());
        } else {
            EXPECT_EQ(completions, row.plays);
            EXPECT_FALSE(page().hostPlayback().state()._isCzPlaying);
            EXPECT_EQ(page().hostPlayback().state()._czPosition, 0);
            // The counter is filled up again when a run ends, so after three plays it reads 3 and
            // not 0, and the next tap gets a full run. The play permission is gone, so that next
            // run needs a new start through the page.
            EXPECT_EQ(kvoPlaybackProbe(page())._czRepeatsRemaining, row.plays);
            EXPECT_FALSE(kvoPlaybackProbe(page())._czPlayAllowed);
        }
    }
}

// Play permission belongs to the page: _playCadenzo gives it, and a pause or the start of another
// source takes it away. A player that runs without it is stopped again.
TEST_F(DesktopPageCadenzo, PlayerStartedWithoutPermissionIsStoppedAgain) {
    kvoWait(page().hostPlayback()._playCadenzo());
    play(300);
    kvoWait(page().hostPlayback()._pausePlaybackGlobal());
    EXPECT_FALSE(kvoPlaybackProbe(page())._czPlayAllowed);
    // Resuming the player directly goes around _playCadenzo, so the permission stays withdrawn.
    // The stop comes as a reaction to the player's start, which is why the test plays a little and
    // then waits for it.
    kvoWait(page().hostPlayback().cadenzoPlayer()->resume());
    play(50);
    ASSERT_TRUE(
        until([this] { return page().hostPlayback().cadenzoPlayer()->state() != KvoPlayerState::playing; }));
    EXPECT_FALSE(page().hostPlayback().state()._isCzPlaying);

    // Another source's start withdraws the permission too.
    kvoWait(page().hostPlayback()._playExtraTrack(page().teamLibrary().currentTeam()->extraTracks().at(0)));
    EXPECT_TRUE(page().hostPlayback().state()._extraTrackPlaying);
    EXPECT_FALSE(kvoPlaybackProbe(page())._czPlayAllowed);
    // With the extra track playing, a tap on the count track is refused and does not take over the
    // stage.
    kvoWait(page().hostPlayback()._playCadenzo());
    EXPECT_FALSE(page().hostPlayback().state()._isCzPlaying);
}

// A count track whose file does not exist ends the start early: the log names the library
// reference as the team holds it, not a resolved path, and nothing counts as active on the stage.
TEST_F(DesktopPageCadenzo, MissingTrackIsLoggedAndNothingPlays) {
    setTeams({team("b", "teams/b/b.wav", KvoJson::object({{"czTrack", "teams/b/none.wav"}}))},
             QStringLiteral("b"));
    kvoWait(page().hostPlayback()._playCadenzo());
    EXPECT_FALSE(page().hostPlayback().state()._isCzPlaying);
    EXPECT_TRUE(
        page()._logs.join('\n').contains(QStringLiteral("Cadenzo-Track nicht gefunden: teams/b/none.wav")));
    EXPECT_FALSE(page().hostPlayback()._stagePlaybackActive());
}

// A count track that cannot be decoded (an empty file, text under an audio name) says so in the log
// and as a notice; nothing plays, and the length of the count track loaded before is gone.
TEST_F(DesktopPageCadenzo, AnUndecodableTrackIsShownAndNothingPlays) {
    // A good count track is loaded first, so that there is a length above zero which the failed
    // load has to remove. Without it, the later check for 0 would prove nothing.
    kvoWait(page().hostPlayback()._ensureCzTrackLoaded());
    ASSERT_GT(page().hostPlayback().state()._czDuration, 0);
    const struct {
        const char* reference;
        QByteArray bytes;
    } rows[] = {{"teams/b/leer.wav", QByteArray()}, {"teams/b/text.mp3", QByteArray("nur Text\n")}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reference);
        kvoWriteFileBytes(libraryFile(QString::fromUtf8(row.reference)), row.bytes);
        // Team b becomes the current team with the broken file as its count track. The log is then
        // emptied, so that the single expected line belongs to this row alone.
        setTeams({team("b", "teams/b/b.wav", KvoJson::object({{"czTrack", row.reference}}))}, QStringLiteral("b"));
        page()._logs.clear();
        kvoWait(page().hostPlayback()._playCadenzo());
        EXPECT_FALSE(page().hostPlayback().state()._isCzPlaying);
        EXPECT_NE(page().hostPlayback().cadenzoPlayer()->state(), KvoPlayerState::playing);
        EXPECT_EQ(page().hostPlayback().state()._czDuration, 0);
        // One failed tap gives exactly one line, even if the load is reached by more than one way.
        // The line ends with the text of the notice, so log and screen give the same reason.
        const QStringList lines = page()._logs.filter(QStringLiteral("Cadenzo-Track konnte nicht geladen werden: "));
        ASSERT_EQ(lines.size(), 1) << page()._logs.join('\n').toStdString();
        EXPECT_TRUE(lines.first().endsWith(page().shortcutNoticeText())) << page().shortcutNoticeText().toStdString();
        EXPECT_FALSE(page().hostPlayback()._stagePlaybackActive());
    }
}

// A team without a count track has nothing to find: neither its main track's play nor a tap on the
// count track writes a line about a missing one.
TEST_F(DesktopPageCadenzo, ATeamWithoutCountTrackLogsNoMissingOne) {
    for (const char* czTrack : {"", "  "}) {
        SCOPED_TRACE(std::string("czTrack \"") + czTrack + "\"");
        setTeams({team("b", "teams/b/b.wav", KvoJson::object({{"czTrack", czTrack}}))}, QStringLiteral("b"));
        page()._logs.clear();
        // The main track's start, the tap on the count track and the explicit load are tried in
        // turn, since each of them may look for the count track. The pause in between lets the tap
        // meet a page where nothing plays.
        kvoWait(page().hostPlayback()._playMain());
        ASSERT_TRUE(page().hostPlayback().state()._mainPlaying);
        kvoWait(page().hostPlayback()._pausePlaybackGlobal());
        kvoWait(page().hostPlayback()._playCadenzo());
        EXPECT_FALSE(page().hostPlayback().state()._isCzPlaying);
        kvoWait(page().hostPlayback()._ensureCzTrackLoaded());
        EXPECT_FALSE(page()._logs.join('\n').contains(QStringLiteral("Cadenzo-Track nicht gefunden")))
            << page()._logs.join('\n').toStdString();
    }
}

// The volume is held as a percentage from 0 to 100 on the team and in the page state, and as a
// factor on the player, so 40 becomes 0.4. Values above the range are cut: 120 is stored as 100 in
// both places.
TEST_F(DesktopPageCadenzo, VolumeOfTheCurrentOrAnotherTeam) {
    kvoWait(page().hostPlayback()._ensureCzTrackLoaded());
    page().hostPlayback()._setCzVolume(120);
    EXPECT_EQ(page().hostPlayback().state()._volCz, 100);
    EXPECT_EQ(page().teamLibrary().teamById(QStringLiteral("a"))->volCz(), 100);
    page().hostPlayback()._setCzVolume(40);
    // A short piece of audio is pulled before the player's volume is read, so that the change has
    // had a turn to reach it.
    play(20);
    EXPECT_EQ(page().hostPlayback().cadenzoPlayer()->volume(), 0.4);

    // With a team id the value goes to that team. As b is not the current one, its stored volume
    // becomes 10 while the page state stays at 40 and the player at 0.4; otherwise an edit of
    // another team would change what is heard now.
    page().hostPlayback()._setCzVolume(10, QStringLiteral("b"));
    play(20);
    EXPECT_EQ(page().teamLibrary().teamById(QStringLiteral("b"))->volCz(), 10);
    EXPECT_EQ(page().hostPlayback().state()._volCz, 40);
    EXPECT_EQ(page().hostPlayback().cadenzoPlayer()->volume(), 0.4);
}

// Clearing is ignored while the main track plays and the team keeps its reference. After the pause
// the same call empties the reference and also forgets the loaded path, so the old file cannot be
// played from the loaded state.
TEST_F(DesktopPageCadenzo, ClearingWaitsForTheMainTrack) {
    kvoWait(page().hostPlayback()._playMain());
    page().hostPlayback()._clearCadenzoTrack();
    EXPECT_EQ(page().teamLibrary().currentTeam()->czTrack(), QStringLiteral("teams/a/count.wav"));
    kvoWait(page().hostPlayback()._pausePlaybackGlobal());
    page().hostPlayback()._clearCadenzoTrack();
    EXPECT_TRUE(page().teamLibrary().currentTeam()->czTrack().isEmpty());
    EXPECT_FALSE(page().hostPlayback().state()._loadedCzPath.has_value());
}

TEST_F(DesktopPageCadenzo, ChoosingAFileOfTheCadenzoFolder) {
    // The runtime folder is built inside the test's own root with a single short sine track, so
    // the picker's offer is known exactly and does not depend on what the build installed.
    const QString runtime = t.root.path() + QStringLiteral("/runtime");
    const QString file = runtime + QStringLiteral("/library/Cadenzo/c1.wav");
    QDir().mkpath(QFileInfo(file).absolutePath());
    ASSERT_EQ(kvoWriteAudioFile(file, *kvoSinePcm(t.engine->format(), 4'800, 440.0, 0.3)), QString());
    page()._runtimeDir = runtime;
    KvoAnsweringCadenzoPicker picker;
    page().setCadenzoPicker(&picker);
    // The test also checks what a choice puts into the sync queue, so a peer is entered by hand
    // before the first choice.
    page()._pellar->_pellarPeers.insert(QStringLiteral("http://127.0.0.2:8000"));
    // Turns each queued event into its type and the count track it carries, such as
    // team.czTrack:Cadenzo/c1.wav, so that one list comparison covers kind, content and order.
    const auto queued = [this]() {
        QStringList list;
        for (const KvoPellarQueued& event : kvoPellarQueued(page())) {
            list << event.type + QStringLiteral(":") +
                        QString::fromStdString(event.payload["czTrack"].get<std::string>());
        }
        return list;
    };

    // The picker has no answer yet, which acts as closing it: the tracks were offered, but the
    // team keeps its count track.
    kvoWait(page().hostPlayback()._pickCadenzoTrack()); // dismissed
    ASSERT_EQ(picker.offered.size(), 1);
    EXPECT_EQ(picker.offered.first().relativePath, QStringLiteral("Cadenzo/c1.wav"));
    EXPECT_EQ(page().teamLibrary().currentTeam()->czTrack(), QStringLiteral("teams/a/count.wav"));

    picker.answer = KvoCadenzoPickerResult{.czTrack = QStringLiteral("Cadenzo/c1.wav")};
    // Choosing the same file a second time is still a choice and queues another event, so the
    // queue holds one entry after the first round and two after the second. The load is waited for
    // separately, because it may end after the pick has returned.
    for (int round = 0; round < 2; ++round) {
        kvoWait(page().hostPlayback()._pickCadenzoTrack());
        EXPECT_EQ(page().teamLibrary().currentTeam()->czTrack(), QStringLiteral("Cadenzo/c1.wav"));
        EXPECT_EQ(queued().size(), round + 1);
        ASSERT_TRUE(until([this] { return page().hostPlayback().state()._loadedCzPath.has_value(); }));
        EXPECT_EQ(QFileInfo(*page().hostPlayback().state()._loadedCzPath).fileName(),
                  QStringLiteral("c1.wav"));
    }
    EXPECT_EQ(queued(), (QStringList{QStringLiteral("team.czTrack:Cadenzo/c1.wav"),
                                     QStringLiteral("team.czTrack:Cadenzo/c1.wav")}));
}

} // namespace

// "Importieren" in the picker: the picked file is copied into the team's library folder and becomes
// its count track; a path that is gone is logged and changes nothing.
TEST_F(DesktopPageCadenzo, ImportingAFileCopiesItIntoTheLibrary) {
    const QString runtime = t.root.path() + QStringLiteral("/runtime");
    // The Cadenzo folder exists but is empty, so a new count track can come from the import alone.
    QDir().mkpath(runtime + QStringLiteral("/library/Cadenzo"));
    page()._runtimeDir = runtime;
    const QString outside = t.root.path() + QStringLiteral("/downloads/Zaehlzeit.wav");
    QDir().mkpath(QFileInfo(outside).absolutePath());
    ASSERT_EQ(kvoWriteAudioFile(outside, *kvoSinePcm(t.engine->format(), 4'800, 440.0, 0.3)), QString());
    KvoAnsweringCadenzoPicker picker;
    picker.answer = KvoCadenzoPickerResult{.importRequested = true};
    KvoFakeFilePicker files;
    // The file picker hands out its answers in order. The first pick therefore gets a path that
    // was never written, and the second gets the real file.
    files.audioAnswers = {
        KvoPickedFile{t.root.path() + QStringLiteral("/downloads/gone.wav"), QStringLiteral("gone.wav")},
        KvoPickedFile{outside, QStringLiteral("Zaehlzeit.wav")}};
    page().setCadenzoPicker(&picker);
    page().setFilePicker(&files);

    kvoWait(page().hostPlayback()._pickCadenzoTrack());
    EXPECT_EQ(page().teamLibrary().currentTeam()->czTrack(), QStringLiteral("teams/a/count.wav"));
    EXPECT_TRUE(page()._logs.last().endsWith(QStringLiteral("Cadenzo-Datei nicht gefunden: ") +
                                             t.root.path() + QStringLiteral("/downloads/gone.wav")));

    kvoWait(page().hostPlayback()._pickCadenzoTrack());
    const QString reference = page().teamLibrary().currentTeam()->czTrack();
    EXPECT_TRUE(reference.endsWith(QStringLiteral("/cadenzo/Zaehlzeit.wav"))) << reference.toStdString();
    EXPECT_FALSE(QDir::isAbsolutePath(reference)) << "a library reference, not the picked place";
    // The import has to leave the new reference in the library's cache of resolved files. Both
    // steps are checked, since an entry can exist without holding a path.
    const std::optional<QString>* cached = page().teamLibrary().resolvedFiles().find(reference);
    ASSERT_TRUE(cached && cached->has_value());
    const std::optional<QString> copy = *cached;
    EXPECT_TRUE(QFileInfo(*copy).isFile());
    EXPECT_TRUE(copy->startsWith(page().teamLibrary().localLibraryRoot()));
    EXPECT_EQ(page()._shortcutNoticeText, QStringLiteral("Cadenzo-Lied geladen und bereit: Zaehlzeit.wav"));
    ASSERT_TRUE(until([this] { return page().hostPlayback().state()._loadedCzPath.has_value(); }));
    // Each import request opened the file picker once; the failed one did not lead to a second
    // dialog by itself.
    EXPECT_EQ(files.audioOpened, 2);
}

// A count track chosen or imported while the picker was open keeps what changed on the team
// meanwhile (a cut added by a remote, the pause-reset mode toggled): only the count track changes.
TEST_F(DesktopPageCadenzo, ChoosingOrImportingKeepsEditsMadeWhileThePickerWasOpen) {
    const QString runtime = t.root.path() + QStringLiteral("/runtime");
    const QString choice = runtime + QStringLiteral("/library/Cadenzo/c1.wav");
    QDir().mkpath(QFileInfo(choice).absolutePath());
    ASSERT_EQ(kvoWriteAudioFile(choice, *kvoSinePcm(t.engine->format(), 4'800, 440.0, 0.3)), QString());
    const QString outside = t.root.path() + QStringLiteral("/downloads/Zaehlzeit.wav");
    QDir().mkpath(QFileInfo(outside).absolutePath());
    ASSERT_EQ(kvoWriteAudioFile(outside, *kvoSinePcm(t.engine->format(), 4'800, 440.0, 0.3)), QString());
    page()._runtimeDir = runtime;
    page().hostServer().setServerRunning(true); // the host's own server is not asked for anything
    // The untouched teams are kept so that each row can start from them. Otherwise the cut and the
    // toggle of the first row would still be there in the second.
    const KvoTeamList teams = page().teamLibrary().teams();

    // Changes the team by two separate routes, a remote's command and the host's own toggle. A
    // picker that wrote back a copy of the team taken before it opened would lose both.
    const auto editMeanwhile = [this]() {
        KvoJson command = KvoJson::object();
        command["teamId"] = "a";
        kvoWait(page().hostServer()._applyRemoteSegmentAdd(command));
        kvoWait(page().hostPlayback()._togglePauseResetMode());
    };
    struct Row {
        const char* name;
        KvoCadenzoPickerResult answer;
        // Chooses the dialog during which the edits happen. For an import they come during the
        // file picker, after the count track picker has already answered, which is the later of
        // the two waits.
        bool editWhileFilePickerOpen;
    };
    const Row rows[] = {
        {"chosen from the folder", KvoCadenzoPickerResult{.czTrack = QStringLiteral("Cadenzo/c1.wav")},
         false},
        {"imported", KvoCadenzoPickerResult{.importRequested = true}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        page().teamLibrary().setTeams(teams);
        ASSERT_TRUE(page().teamLibrary().currentTeam()->segments().isEmpty());
        ASSERT_FALSE(page().teamLibrary().currentTeam()->pauseResetMode());
        KvoAnsweringCadenzoPicker picker;
        picker.answer = row.answer;
        KvoFakeFilePicker files;
        files.audioAnswers = {KvoPickedFile{outside, QStringLiteral("Zaehlzeit.wav")}};
        (row.editWhileFilePickerOpen ? files.whileOpen : picker.whileOpen) = editMeanwhile;
        page().setCadenzoPicker(&picker);
        page().setFilePicker(&files);

        kvoWait(page().hostPlayback()._pickCadenzoTrack());
        const KvoTeam team = *page().teamLibrary().teamById(QStringLiteral("a"));
        EXPECT_NE(team.czTrack(), QStringLiteral("teams/a/count.wav")) << "the count track changed";
        EXPECT_EQ(team.segments().size(), 1) << "the cut added meanwhile stays";
        EXPECT_TRUE(team.pauseResetMode()) << "the toggle made meanwhile stays";
        ASSERT_TRUE(kvoSettleLocalSaves(page())); // the choice is saved (on the writer) after this turn
        // Reads the state file as well as the team in memory, because a stale copy could be
        // written to disk even when the page itself shows the right team. Team a is the first
        // entry of the list.
        const KvoJsonResult saved = kvoReadJsonFile(t.stateFile());
        ASSERT_TRUE(saved.ok()) << saved.error.toStdString();
        const KvoJson& savedTeam = (*saved.value)["teams"][0];
        EXPECT_EQ(savedTeam["segments"].size(), 1U);
        EXPECT_EQ(savedTeam["pauseResetMode"], true);
        EXPECT_EQ(QString::fromStdString(savedTeam["czTrack"].get<std::string>()), team.czTrack());
        ASSERT_TRUE(until([this] { return page().hostPlayback().state()._loadedCzPath.has_value(); }));
        // Both fakes are locals of this loop turn and the page holds pointers to them, so they are
        // taken away before they go out of scope.
        page().setCadenzoPicker(nullptr);
        page().setFilePicker(nullptr);
    }
}
