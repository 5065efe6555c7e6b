// The main-track warm-up: tracks decoded into memory in the background, current team first.
#include "audio/kvo_host_playback.h"
#include "kvo_host_playback_probe.h"
#include "kvo_playback_page.h"
#include "server/kvo_host_server.h"
#include "store/kvo_team_dialogs.h"
#include "store/kvo_team_library.h"

namespace {

// Answers the edit dialog with the team renamed; the other dialogs are dismissed.
class RenamingTeamDialogs final : public KvoTeamDialogs {
public:
    QCoro::Task<std::optional<KvoTeamCreateResult>> createTeam(qsizetype) override { co_return std::nullopt; }
    QCoro::Task<std::optional<KvoTeamEditResult>> editTeam(KvoTeamEditRequest request) override {
        KvoTeamEditResult result{request.team.name() + QStringLiteral(" 2"),
                                 request.team.category(),
                                 request.team.club(),
                                 request.team.musicSetup(),
                                 {},
                                 {}};
        for (const KvoMainProgram& p : request.team.resolvedMainPrograms()) {
            result.mainPrograms.append(KvoMainProgramDraft{p.id(), p.name(), p.track(), p.segments()});
        }
        co_return result;
    }
    QCoro::Task<std::optional<bool>> confirmDelete(KvoTeam) override { co_return std::nullopt; }
};

class DesktopPageWarmup : public KvoPlaybackPageTest {
protected:
    QStringList logsWith(const QString& text) const { return t.page->_logs.filter(text); }
    void warm() { kvoWait(page().hostPlayback()._warmAllMainTracksInBackground()); }
    // Decoded bytes of a track of `ms` in the output's format.
    std::int64_t decodedBytes(std::int64_t ms) const {
        const KvoAudioFormat format = t.engine->format();
        return kvoMsToFrames(ms, format.sampleRate) * format.channels *
               static_cast<std::int64_t>(sizeof(float));
    }
};

TEST_F(DesktopPageWarmup, ASharedTrackIsDecodedOnceAndAnEqualListIsNotWarmedAgain) {
    setTeams({team("a", "teams/a/a.wav"), team("b", "teams/b/b.wav"), team("c", " teams/a/a.wav ")},
             QStringLiteral("b"));
    warm();
    EXPECT_EQ(kvoPlaybackProbe(page())._mainTrackMemory.size(), 2u);
    EXPECT_EQ(logsWith(QStringLiteral("Hauptlied im Arbeitsspeicher: a.wav (3.7 MB, ")).size(), 1);
    EXPECT_EQ(logsWith(QStringLiteral("Hauptlied im Arbeitsspeicher: b.wav (2.9 MB, ")).size(), 1);
    ASSERT_EQ(logsWith(QStringLiteral("Hauptlieder im Arbeitsspeicher: 2/2, 6.6 MB (")).size(), 1);
    EXPECT_EQ(kvoPlaybackProbe(page())._mainTrackWarmupSignature,
              QStringLiteral("teams/a/a.wav|teams/b/b.wav"));
    EXPECT_TRUE(page().hostPlayback()._isMainTrackInMemory(libraryFile(QStringLiteral("teams/a/a.wav"))));

    const qsizetype lines = page()._logs.size();
    warm();
    EXPECT_EQ(page()._logs.size(), lines);
}

TEST_F(DesktopPageWarmup, TracksPastTheMemoryLimitCountAsNotAvailableAndPlayFromTheFile) {
    kvoPlaybackProbe(page())._mainTrackMemoryLimitBytes =
        decodedBytes(10'000) + 1000; // room for a, not for b
    warm();
    EXPECT_TRUE(page().hostPlayback()._isMainTrackInMemory(libraryFile(QStringLiteral("teams/a/a.wav"))));
    EXPECT_FALSE(page().hostPlayback()._isMainTrackInMemory(libraryFile(QStringLiteral("teams/b/b.wav"))));
    EXPECT_LE(kvoMainTrackMemoryBytes(kvoPlaybackProbe(page())._mainTrackMemory),
              kvoPlaybackProbe(page())._mainTrackMemoryLimitBytes);
    EXPECT_EQ(logsWith(QStringLiteral("Hauptlieder im Arbeitsspeicher: 1/2, 3.7 MB (")).size(), 1);
    EXPECT_TRUE(page()._logs.last().endsWith(QStringLiteral(" ms), 1 nicht verfügbar")));

    page().teamLibrary().selectTeam(QStringLiteral("b"));
    kvoWait(page().hostPlayback()._playMain());
    EXPECT_TRUE(page().hostPlayback().state()._mainPlaying);
    EXPECT_EQ(
        logsWith(QStringLiteral("Hauptlied wird ersatzweise direkt von der Datei abgespielt: b.wav")).size(),
        1);
    play(300);
    EXPECT_EQ(positionMs(), 300);
}

// A track whose decode states more than the whole memory holds is read into memory at most once:
// from then on every start plays it from its file at once (no waiting notice, no second read), and
// the warm-up leaves it alone.
TEST_F(DesktopPageWarmup, ATrackLargerThanTheMemoryPlaysFromItsFileAtOnceOnEveryStart) {
    kvoPlaybackProbe(page())._mainTrackMemoryLimitBytes = decodedBytes(9'000); // b fits, a never
    int decodesOfA = 0;
    page().hostPlayback().setMainTrackDecode(
        [this, &decodesOfA](const QString& path, KvoAudioFormat format, KvoCancelToken cancel) {
            decodesOfA += path.endsWith(QStringLiteral("/a.wav")) ? 1 : 0;
            return t.engine->decoder().decodePcmStream(path, format, cancel);
        });
    const QString waitNotice = QStringLiteral("Lied wird einmalig vorbereitet und startet danach automatisch");

    kvoWait(page().hostPlayback()._playMain());
    ASSERT_TRUE(page().hostPlayback().state()._mainPlaying);
    play(300);
    EXPECT_EQ(positionMs(), 300);
    EXPECT_EQ(page().hostPlayback().state()._mainDuration, 10'000'000);
    EXPECT_EQ(logsWith(QStringLiteral("Hauptlied passt nicht in den Arbeitsspeicher")).size(), 1);

    // Resumed after a pause: it goes on at once from where it stood.
    kvoWait(page().hostPlayback()._pausePlaybackGlobal());
    page()._shortcutNoticeText.reset();
    const int decodesBeforeResume = decodesOfA;
    kvoWait(page().hostPlayback()._playMain());
    ASSERT_TRUE(page().hostPlayback().state()._mainPlaying);
    EXPECT_NE(page().shortcutNoticeText(), waitNotice);
    EXPECT_EQ(decodesOfA, decodesBeforeResume);
    play(200);
    EXPECT_EQ(positionMs(), 500);

    // Loaded anew (as after selecting the team again): one decode from the file, nothing waited for.
    kvoWait(page().hostPlayback()._pausePlaybackGlobal());
    page().hostPlayback()._forgetLoadedMainTrack();
    page()._shortcutNoticeText.reset();
    const int decodesBeforeReload = decodesOfA;
    kvoWait(page().hostPlayback()._playMain());
    ASSERT_TRUE(page().hostPlayback().state()._mainPlaying);
    EXPECT_NE(page().shortcutNoticeText(), waitNotice);
    EXPECT_EQ(decodesOfA, decodesBeforeReload + 1);
    play(100);
    EXPECT_EQ(positionMs(), 100);

    kvoWait(page().hostPlayback()._pausePlaybackGlobal());
    const int decodesBeforeWarmUp = decodesOfA;
    warm();
    EXPECT_EQ(decodesOfA, decodesBeforeWarmUp) << "the warm-up does not read it again";
    EXPECT_TRUE(page().hostPlayback()._isMainTrackInMemory(libraryFile(QStringLiteral("teams/b/b.wav"))));
    EXPECT_EQ(logsWith(QStringLiteral("Hauptlieder im Arbeitsspeicher: 1/2, ")).size(), 1);
    EXPECT_EQ(logsWith(QStringLiteral("Hauptlied passt nicht in den Arbeitsspeicher")).size(), 1);
}

// A track whose file states about a seventh of its length: the warm-up's decode stops once it holds
// more than the memory still free, nothing of it is kept or left running, and the log says why.
// Played, it goes on from a window of its file, and the deck and the remotes learn its real length.
TEST_F(DesktopPageWarmup, ATrackLongerThanItsFileStatesIsNotKeptAndShowsItsRealLength) {
    const QString file = libraryFile(QStringLiteral("teams/l/long.mp3"));
    QDir().mkpath(QFileInfo(file).absolutePath());
    ASSERT_EQ(kvoWriteUnderstatedMp3(file, 2000, 38'000), QString());
    // Room for a and for what the long track states (6 s), not for what it holds (40 s).
    kvoPlaybackProbe(page())._mainTrackMemoryLimitBytes = decodedBytes(20'000);
    setTeams({team("a", "teams/a/a.wav"), team("l", "teams/l/long.mp3")}, QStringLiteral("a"));

    QCoro::Task<> pass = page().hostPlayback()._warmAllMainTracksInBackground();
    std::weak_ptr<KvoPcmStream> decode;
    ASSERT_TRUE(until([&]() {
        for (const auto& [identity, load] : kvoPlaybackProbe(page())._mainTrackMemoryLoads.entries()) {
            if (identity.contains(QStringLiteral("long.mp3")) && load->stream) {
                decode = load->stream;
            }
        }
        return !decode.expired() || pass.isReady();
    }));
    ASSERT_TRUE(until([&]() { return pass.isReady(); }));
    EXPECT_TRUE(until([&]() { return decode.expired(); })) << "the warm-up's decode still holds its audio";
    EXPECT_TRUE(page().hostPlayback()._isMainTrackInMemory(libraryFile(QStringLiteral("teams/a/a.wav"))));
    EXPECT_FALSE(page().hostPlayback()._isMainTrackInMemory(file));
    EXPECT_EQ(logsWith(QStringLiteral("Hauptlied ist länger als angegeben (angegeben ")).size(), 1);
    EXPECT_EQ(logsWith(QStringLiteral("Hauptlieder im Arbeitsspeicher: 1/2, 3.7 MB (")).size(), 1);

    page().teamLibrary().selectTeam(QStringLiteral("l"));
    kvoWait(page().hostPlayback()._playMain());
    ASSERT_TRUE(page().hostPlayback().state()._mainPlaying);
    EXPECT_TRUE(until([&]() {
        play(10);
        return page().hostPlayback().state()._mainDuration > 35'000'000;
    }));
    EXPECT_NEAR(static_cast<double>(page().hostPlayback().state()._mainDuration) / 1e6, 40.0, 0.2);
    EXPECT_NEAR(page().hostServer()._nativeStatePayload(QString())["duration"].get<double>(), 40.0, 0.2);
    EXPECT_EQ(logsWith(QStringLiteral("Hauptlied ist länger als angegeben (angegeben ")).size(), 1);
    // It plays on from its window (the virtual clock may run ahead of the decode: waited for).
    const std::int64_t before = positionMs();
    EXPECT_TRUE(until([&]() {
        play(10);
        return positionMs() >= before + 300;
    }));
    EXPECT_TRUE(page().hostPlayback().state()._mainPlaying);
}

TEST_F(DesktopPageWarmup, PlayInterruptsAPassAndTheNextPassSkipsWhatIsHeld) {
    setTeams({team("a", "teams/a/a.wav"), team("b", "teams/b/b.wav")}, QStringLiteral("a"));
    QCoro::Task<> pass = page().hostPlayback()._warmAllMainTracksInBackground(); // decoding a.wav now
    ASSERT_TRUE(kvoPlaybackProbe(page())._mainTrackWarmupRunning);
    kvoWait(page().hostPlayback()._playMain()); // shares the pass's read of a; the pass stops before b
    EXPECT_TRUE(page().hostPlayback().state()._mainPlaying);
    ASSERT_TRUE(until([&]() { return pass.isReady(); }));
    EXPECT_TRUE(kvoPlaybackProbe(page())._mainTrackWarmupPaused);
    EXPECT_FALSE(page().hostPlayback()._isMainTrackInMemory(libraryFile(QStringLiteral("teams/b/b.wav"))));
    EXPECT_EQ(logsWith(QStringLiteral("Hauptlieder im Arbeitsspeicher: ")).size(), 0);

    kvoWait(page().hostPlayback()._pausePlaybackGlobal()); // everything idle: the warm-up goes on
    EXPECT_FALSE(kvoPlaybackProbe(page())._mainTrackWarmupPaused);
    ASSERT_TRUE(until([&]() { return !kvoPlaybackProbe(page())._mainTrackWarmupSignature.isEmpty(); }));
    EXPECT_EQ(logsWith(QStringLiteral("Hauptlied im Arbeitsspeicher: a.wav")).size(), 1);
    EXPECT_EQ(logsWith(QStringLiteral("Hauptlied im Arbeitsspeicher: b.wav")).size(), 1);
    EXPECT_EQ(logsWith(QStringLiteral("Hauptlieder im Arbeitsspeicher: 2/2")).size(), 1);
}

TEST_F(DesktopPageWarmup, AChangedFileIsReadAgainAndItsOldEntryPruned) {
    warm();
    const QString file = libraryFile(QStringLiteral("teams/b/b.wav"));
    const QString oldIdentity = kvoMainTrackMemoryIdentity(QFileInfo(file));
    ASSERT_TRUE(writeTrack(QStringLiteral("teams/b/b.wav"), 4'000));
    kvoSetFileModifiedMs(file, t.clock.nowMillis() + 5000);
    kvoPlaybackProbe(page())._mainTrackWarmupSignature.clear(); // as after a team edit
    warm();
    EXPECT_FALSE(kvoPlaybackProbe(page())._mainTrackMemory.contains(oldIdentity));
    EXPECT_TRUE(page().hostPlayback()._isMainTrackInMemory(file));
    EXPECT_EQ(kvoPlaybackProbe(page())._mainTrackMemory.size(), 2u);
    EXPECT_EQ(logsWith(QStringLiteral("Hauptlied im Arbeitsspeicher: b.wav (1.5 MB, ")).size(), 1);
}

TEST_F(DesktopPageWarmup, ClearingTheMemoryDuringAReadKeepsAndLogsNothing) {
    const QString file = libraryFile(QStringLiteral("teams/a/a.wav"));
    QCoro::Task<bool> reading = page().hostPlayback()._loadMainTrackIntoMemory(file);
    ASSERT_FALSE(reading.isReady());
    page().hostPlayback()._clearMainTrackMemory();
    EXPECT_FALSE(kvoWait(std::move(reading)));
    EXPECT_TRUE(kvoPlaybackProbe(page())._mainTrackMemory.isEmpty());
    EXPECT_EQ(page()._logs, QStringList());
}

TEST_F(DesktopPageWarmup, PreparingAHeldAndAnalysedTrackShowsNoNotice) {
    EXPECT_TRUE(kvoWait(page().hostPlayback()._prepareCurrentMainTrackAudio(true)));
    EXPECT_EQ(page().shortcutNoticeText(),
              QStringLiteral("Lied wird einmalig vorbereitet und startet danach automatisch"));
    page()._shortcutNoticeText.reset();
    // Held now; the cache remembers that this file has no analysis, so it counts as prepared.
    EXPECT_TRUE(kvoWait(page().hostPlayback()._prepareCurrentMainTrackAudio(true)));
    EXPECT_FALSE(page().shortcutNoticeVisible());
}

TEST_F(DesktopPageWarmup, ATeamSwitchDuringThePreparationMakesItFail) {
    QCoro::Task<bool> preparing = page().hostPlayback()._prepareCurrentMainTrackAudio();
    ASSERT_FALSE(preparing.isReady());
    page().teamLibrary().setCurrentId(QStringLiteral("b"));
    EXPECT_FALSE(kvoWait(std::move(preparing)));
    EXPECT_TRUE(kvoWait(page().hostPlayback()._prepareCurrentMainTrackAudio()));
}

TEST_F(DesktopPageWarmup, AnEditPreloadsTheCurrentTeamsTracksAlsoWhenAnotherTeamWasEdited) {
    RenamingTeamDialogs dialogs;
    page().setTeamDialogs(&dialogs);
    ASSERT_FALSE(page().hostPlayback().state()._loadedMainPath.has_value());
    kvoWait(page().teamLibrary().editTeamCategory(page().teamLibrary().teams().at(1)));
    EXPECT_EQ(page().teamLibrary().teams().at(1).name(), QStringLiteral("Team b 2"));
    EXPECT_EQ(page().hostPlayback().state()._loadedMainPath, libraryFile(QStringLiteral("teams/a/a.wav")))
        << "the current team a is loaded";
}

// An applied team list warms the current team's audio, except while the start-up intro shows.
TEST_F(DesktopPageWarmup, AnAppliedTeamListWarmsTheCurrentTeamOutsideTheIntro) {
    KvoJson map = KvoJson::object({{"teams", KvoJson::array()}, {"currentId", "b"}});
    for (const auto& [id, track] : {std::pair{"a", "teams/a/a.wav"}, std::pair{"b", "teams/b/b.wav"}}) {
        KvoJson entry = kvoTeamMap(QString::fromLatin1(id), QStringLiteral("Team"));
        entry["track"] = track;
        map["teams"].push_back(entry);
    }
    page()._startupIntroShowing = true;
    page().teamLibrary().applyStateData(map, QStringLiteral("Lokal"));
    EXPECT_TRUE(kvoPlaybackProbe(page())._mainTrackMemoryLoads.isEmpty())
        << "nothing is read during the intro";
    EXPECT_FALSE(kvoPlaybackProbe(page())._mainTrackWarmupRunning);

    page()._startupIntroShowing = false;
    page().teamLibrary().applyStateData(map, QStringLiteral("Lokal"));
    ASSERT_TRUE(until([&]() { return !kvoPlaybackProbe(page())._mainTrackWarmupSignature.isEmpty(); }));
    EXPECT_TRUE(page().hostPlayback()._isMainTrackInMemory(libraryFile(QStringLiteral("teams/b/b.wav"))));
    EXPECT_TRUE(page().hostPlayback()._isMainTrackInMemory(libraryFile(QStringLiteral("teams/a/a.wav"))));
}

} // namespace
