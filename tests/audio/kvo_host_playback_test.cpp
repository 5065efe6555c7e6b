// The playback on its own: a fake host instead of a page, players on an engine with a null output.
#include "audio/engine/kvo_audio_engine.h"
#include "audio/engine/kvo_null_audio_output.h"
#include "audio/kvo_host_playback.h"
#include "audio/kvo_waveform_cache.h"
#include "kvo_audio_fixtures.h"
#include "kvo_fake_clock.h"
#include "kvo_host_playback_probe.h"
#include "kvo_main_track_settle.h"
#include "kvo_task_wait.h"
#include "kvo_test_page.h"
#include "util/kvo_method_channel.h"
#include "util/kvo_task_failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The page as the playback sees it: a team list with a current team, library files by track
// reference, and what the playback asked for and wrote into the log.
class KvoFakePlaybackHost final : public KvoHostPlaybackHost {
public:
    // Order matters: without a match for currentId, playbackCurrentTeam falls back to the first
    // entry.
    KvoTeamList teams;
    std::optional<QString> currentId;
    QMap<QString, QString> files; // track reference -> library file
    QStringList askedReferences;
    QStringList logs;
    QStringList fieldEdits; // "field marker key:team id"
    // Having a value is what marks a running capture, so a start at 0 counts as one too.
    std::optional<std::int64_t> cutCaptureStart;
    bool mounted = true;

    bool playbackMounted() const override { return mounted; }
    bool playbackBootDone() const override { return true; }
    void playbackRebuild() override {}
    void playbackPositionsMoved() override {}
    void playbackLiveBandsChanged() override {}
    void playbackAppendLog(const QString& text) override { logs << text; }
    void playbackShowNotice(const QString& text, bool) override {
        logs << QStringLiteral("Hinweis: ") + text;
    }
    void playbackDismissNotice(const QString& text) override {
        logs << QStringLiteral("Hinweis weg: ") + text;
    }
    void playbackMarkInteraction() override {}
    // The task returned by runUnawaited is dropped here. A QCoro task starts at once and runs on
    // without its handle, so the work still finishes and a failure ends up in the log.
    void playbackStartUnawaited(QCoro::Task<> task, const QString& failurePrefix) override {
        runUnawaited(std::move(task), failurePrefix);
    }
    // Finishes at once, so waits inside the playback cost the tests no time and need no clock
    // step.
    QCoro::Task<> playbackDelay(int) override { co_return; }
    int playbackSelectionToken() const override { return 0; }
    bool playbackSplitDeck() const override { return false; }

    const KvoTeamList& playbackTeams() const override { return teams; }
    std::optional<QString> playbackCurrentTeamId() const override { return currentId; }
    // A currentId that is unset or matches no team yields the first team, and only an empty list
    // yields nullopt. A test that wants to prove the current team is used must therefore pick one
    // that is not first.
    std::optional<KvoTeam> playbackCurrentTeam() const override {
        for (const KvoTeam& team : teams) {
            if (team.id() == currentId) {
                return team;
            }
        }
        return teams.isEmpty() ? std::nullopt : std::optional<KvoTeam>(teams.first());
    }
    // Unlike playbackCurrentTeam this has no fallback: an unset id equals no team's id, so it
    // gives nullopt just as an unknown one does.
    std::optional<KvoTeam> playbackTeamById(const std::optional<QString>& id) const override {
        for (const KvoTeam& team : teams) {
            if (team.id() == id) {
                return team;
            }
        }
        return std::nullopt;
    }
    // Writes the transformed team back into the list in place, which is where the volume test
    // reads it again. An unknown id changes nothing and reports nothing.
    void playbackUpdateTeams(const QString& teamId,
                             const std::function<KvoTeam(const KvoTeam&)>& transform) override {
        for (KvoTeam& team : teams) {
            if (team.id() == teamId) {
                team = transform(team);
            }
        }
    }
    // Finds the entry by the id of the given team, not by currentId, and leaves the list as it is
    // if that id is missing. Capturing by reference is fine because the lambda runs before this
    // call returns.
    void playbackReplaceCurrentTeam(const KvoTeam& team) override {
        playbackUpdateTeams(team.id(), [&team](const KvoTeam&) { return team; });
    }
    // Notes the reference before looking it up, so misses are recorded as well. The test with the
    // missing track relies on that.
    std::optional<QString> playbackResolveFileNow(const QString& reference) override {
        askedReferences << reference;
        const auto found = files.constFind(reference);
        return found == files.constEnd() ? std::nullopt : std::optional<QString>(*found);
    }
    // Goes through playbackResolveFileNow so that both ways of asking land in askedReferences. An
    // unset reference is answered with nullopt and leaves no entry.
    QCoro::Task<std::optional<QString>> playbackResolveFile(std::optional<QString> reference) override {
        co_return reference ? playbackResolveFileNow(*reference) : std::nullopt;
    }
    void playbackLookAgainAtMissedFiles() override {} // nothing is cached here
    std::optional<QString> playbackRuntimeDir() const override { return std::nullopt; }
    QCoro::Task<QStringList> playbackFindSpecialTracks(QString) override { co_return QStringList(); }
    QCoro::Task<QList<KvoCadenzoTrackEntry>> playbackListCadenzoFiles(QString) override {
        co_return QList<KvoCadenzoTrackEntry>();
    }
    QCoro::Task<QString> playbackCopyCadenzoTrack(QString pickedFile, KvoTeam) override {
        co_return pickedFile;
    }
    QString playbackRelativeTrackPath(const QString& file) const override { return file; }
    // The file goes into the same map that playbackResolveFileNow reads, so the reference resolves
    // from then on. A second file for the same reference replaces the first.
    void playbackRememberLibraryFile(const QString& reference, const QString& file) override {
        files.insert(reference, file);
    }
    KvoCadenzoPicker* playbackCadenzoPicker() const override { return nullptr; }
    KvoFilePicker* playbackFilePicker() const override { return nullptr; }
    QCoro::Task<> playbackImportIncomingPackage(QString, QString) override { co_return; }

    QCoro::Task<> playbackPushState() override { co_return; }
    void playbackPushStateThrottled() override {}
    void playbackScheduleVolumePush(const std::optional<QString>&) override {}
    QCoro::Task<> playbackPushTeams() override { co_return; }
    QCoro::Task<> playbackSaveLocalState() override { co_return; }
    void playbackQueueEvent(const QString&, const KvoJson&, const QString&) override {}
    void playbackNoteFieldEdit(const QString& field, const QString& teamId) override {
        fieldEdits << field + QLatin1Char(':') + teamId;
    }

    bool playbackCompetitionMode() const override { return false; }
    bool playbackCompetitionTrackReady() const override { return true; }
    QCoro::Task<> playbackPrepareCompetitionTrack() override { co_return; }
    void playbackInvalidateCompetitionTrack() override {}
    std::optional<std::int64_t> playbackCutCaptureStart() const override { return cutCaptureStart; }
    QCoro::Task<> playbackFinishCutCapture(std::optional<std::int64_t>, bool) override { co_return; }

private:
    // Both parameters are taken by value because the coroutine may outlive the call that started
    // it; references would dangle after the first suspension.
    QCoro::Task<> runUnawaited(QCoro::Task<> task, QString failurePrefix) {
        const QString failure = co_await kvoTaskFailure(std::move(task));
        // A null string means the task succeeded. An empty but non-null text would still count as
        // a failure and be logged.
        if (!failure.isNull()) {
            logs << failurePrefix + failure;
        }
    }
};

// Builds a real playback around the fake host and a real engine whose output only moves when a
// test advances it. The engine owns the output and the playback owns the host, so the raw pointers
// output and host are valid only as long as those owners live.
class KvoHostPlaybackTest : public ::testing::Test {
protected:
    KvoHostPlaybackTest() {
        auto made = std::make_unique<KvoNullAudioOutput>();
        // Taken before the move, because afterwards made is empty and the engine holds the output.
        output = made.get();
        engine = std::make_unique<KvoAudioEngine>(std::move(made));
        preferences = std::make_unique<KvoPreferences>(root.path() + QStringLiteral("/kvo_preferences.json"));
        // The runner's analyzer answers every call.
        channels.setHandler(
            QStringLiteral("kvo/native_audio"),
            [](const QString&, const QVariant&, KvoMethodReply reply) { reply.success(true); });
        auto fake = std::make_unique<KvoFakePlaybackHost>();
        host = fake.get();
        // The playback gets the engine as a plain pointer, and clock, preferences, random,
        // waveformCache and channels are members declared before it. They must all outlive it,
        // which the teardown order and the member order ensure.
        playback = std::make_unique<KvoHostPlayback>(KvoHostPlaybackDeps{.clock = clock,
                                                                         .preferences = *preferences,
                                                                         .random = random,
                                                                         .audioEngine = engine.get(),
                                                                         .waveformCache = waveformCache,
                                                                         .channels = &channels},
                                                     std::move(fake));
        playback->setUp();
        // Delivers what setUp posted to the event queue, so a test starts without leftovers from
        // the setup.
        QCoreApplication::sendPostedEvents();
    }

    // Background work has to end before anything is torn down: first the warm-up, then the queued
    // loads and seeks, then the events they posted. Only after that are the playback and its
    // players disposed.
    ~KvoHostPlaybackTest() override {
        kvoSettleMainTrackWarmup(*playback);
        kvoWait(kvoPlaybackProbe(*playback)._mainTransportGate.loadTail());
        kvoWait(kvoPlaybackProbe(*playback)._mainTransportGate.seekTail());
        QCoreApplication::sendPostedEvents();
        playback->dispose();
        playback->disposePlayers();
        // The playback goes before the engine because it was handed a plain pointer to it. From
        // here on host dangles, and after the next line output does too.
        playback.reset();
        engine.reset();
    }

    // A team with a main track whose sine of `ms` lies in the library under the reference.
    void addTeamWithTrack(const QString& id, const QString& reference, std::int64_t ms) {
        const QString file = root.path() + QStringLiteral("/library/") + reference;
        QDir().mkpath(QFileInfo(file).absolutePath());
        const KvoAudioFormat format = engine->format();
        // kvoWriteAudioFile answers with an error text, empty on success. A failing ASSERT leaves
        // only this helper, not the test, which then goes on without the team.
        ASSERT_EQ(
            kvoWriteAudioFile(file, *kvoSinePcm(format, kvoMsToFrames(ms, format.sampleRate), 440.0, 0.3)),
            QString());
        addTeam(id, reference);
        // Without this entry the host would not find the file although it exists on disk, since it
        // looks only into its map.
        host->files.insert(reference, file);
    }

    // Adds the team alone. Its track reference stays unknown to the host, so used by itself this
    // sets up a missing file.
    void addTeam(const QString& id, const QString& reference) {
        KvoJson map = kvoTeamMap(id, QStringLiteral("Team ") + id);
        map["track"] = reference.toStdString();
        host->teams.append(KvoTeam::fromJson(map));
    }

    // Declared first because localAppData and the constructor build their paths from it. Members
    // are destroyed in reverse, so the directory also goes last.
    QTemporaryDir root;
    KvoScopedEnv localAppData{"LOCALAPPDATA", root.path() + QStringLiteral("/local")};
    KvoFakeClock clock;
    std::unique_ptr<KvoPreferences> preferences;
    KvoCountingRandom random;
    KvoChannelHub channels;
    KvoWaveformCache waveformCache;
    KvoNullAudioOutput* output = nullptr;
    std::unique_ptr<KvoAudioEngine> engine;
    KvoFakePlaybackHost* host = nullptr;
    std::unique_ptr<KvoHostPlayback> playback;
};

TEST_F(KvoHostPlaybackTest, PlayingTheMainTrackPlaysTheCurrentTeamsFileTheHostNames) {
    addTeamWithTrack(QStringLiteral("a"), QStringLiteral("teams/a/a.wav"), 4000);
    addTeamWithTrack(QStringLiteral("b"), QStringLiteral("teams/b/b.wav"), 3000);
    // Team b is second in the list on purpose: with the fallback to the first team, a.wav would be
    // asked for and the checks below would fail.
    host->currentId = QStringLiteral("b");

    kvoWait(playback->_playMain());

    EXPECT_TRUE(host->askedReferences.contains(QStringLiteral("teams/b/b.wav")));
    EXPECT_FALSE(host->askedReferences.contains(QStringLiteral("teams/a/a.wav")))
        << "the warm-up waits while the track plays";
    EXPECT_TRUE(playback->state()._mainPlaying);
    EXPECT_EQ(playback->state()._loadedMainPath, host->files.value(QStringLiteral("teams/b/b.wav")));
    EXPECT_TRUE(playback->_stagePlaybackActive());
    // 50 steps of 10 ms make 500 ms, well inside the 3000 ms track, so it cannot end during the
    // loop. The players' reports arrive as posted events and must be delivered after each step.
    for (int step = 0; step < 50; ++step) {
        output->advance(10);
        QCoreApplication::sendPostedEvents();
    }
    EXPECT_GT(playback->state()._mainPosition, 0) << "the player's position reaches the state";
    // The state holds microseconds: 3,000,000 / 1000 gives the 3000 ms the file was written with.
    EXPECT_EQ(playback->state()._mainDuration / 1000, 3000);

    kvoWait(playback->_pausePlaybackGlobal());
    EXPECT_FALSE(playback->state()._mainPlaying);
    EXPECT_FALSE(playback->_stagePlaybackActive());
}

TEST_F(KvoHostPlaybackTest, AMainTrackTheHostCannotFindIsLoggedAndNotLoaded) {
    addTeam(QStringLiteral("a"), QStringLiteral("teams/a/gone.wav"));
    host->currentId = QStringLiteral("a");

    EXPECT_FALSE(kvoWait(playback->_ensureMainTrackLoaded()));

    // Compares the whole list, so the load may ask exactly once. This has to stand before
    // _playMain below, which is free to ask again.
    EXPECT_EQ(host->askedReferences, QStringList{QStringLiteral("teams/a/gone.wav")});
    EXPECT_TRUE(host->logs.contains(QStringLiteral("Main-Track nicht gefunden: teams/a/gone.wav")));
    EXPECT_FALSE(playback->state()._loadedMainPath.has_value());
    kvoWait(playback->_playMain());
    EXPECT_FALSE(playback->state()._mainPlaying);
}

TEST_F(KvoHostPlaybackTest, PlayersReleasedDuringALoadEndItQuietly) {
    // The program ends while a track loads: the players are released under the load, which then
    // finds them inert. That is the end of the load, not a failure to log.
    addTeamWithTrack(QStringLiteral("a"), QStringLiteral("teams/a/a.wav"), 3000);
    host->currentId = QStringLiteral("a");

    // The coroutine runs right away up to its first suspension, so disposePlayers on the next line
    // hits a load that has begun but not ended.
    QCoro::Task<bool> load = playback->_ensureMainTrackLoaded();
    // The fixture's destructor calls this a second time, so releasing the players has to bear
    // being repeated.
    playback->disposePlayers();

    EXPECT_FALSE(kvoWait(std::move(load)));
    EXPECT_FALSE(playback->state()._loadedMainPath.has_value());
    for (const QString& line : std::as_const(host->logs)) {
        EXPECT_FALSE(line.contains(QStringLiteral("konnte nicht"))) << line.toStdString();
    }
}

// Each row sets one thing and expects the guard to react to that alone. Cut index 0 and a capture
// start of 0 must count as active, so the guard has to test for presence and not for a nonzero
// value.
TEST_F(KvoHostPlaybackTest, TheIdleGuardCountsTheTransportStateAndTheHostsCutCapture) {
    const struct {
        const char* name;
        std::function<void(KvoHostPlaybackState&, KvoFakePlaybackHost&)> set;
        bool active;
    } rows[] = {
        {"nothing", [](KvoHostPlaybackState&, KvoFakePlaybackHost&) {}, false},
        {"main track", [](KvoHostPlaybackState& s, KvoFakePlaybackHost&) { s._mainPlaying = true; }, true},
        {"count track", [](KvoHostPlaybackState& s, KvoFakePlaybackHost&) { s._isCzPlaying = true; }, true},
        {"training", [](KvoHostPlaybackState& s, KvoFakePlaybackHost&) { s._specialPlaying = true; }, true},
        {"paused cut", [](KvoHostPlaybackState& s, KvoFakePlaybackHost&) { s._activeCutIndex = 0; }, true},
        {"armed extra track",
         [](KvoHostPlaybackState& s, KvoFakePlaybackHost&) { s._activeExtraTrackId = QStringLiteral("x"); },
         true},
        {"cut capture on the page",
         [](KvoHostPlaybackState&, KvoFakePlaybackHost& h) { h.cutCaptureStart = 0; }, true},
        {"training overlay open, nothing plays",
         [](KvoHostPlaybackState& s, KvoFakePlaybackHost&) { s._activeOverlay = QStringLiteral("tabata"); },
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Both places are reset, as the capture lives in the host and not in the state. Otherwise
        // a row would inherit the activity of the one before it.
        playback->state() = KvoHostPlaybackState();
        host->cutCaptureStart.reset();
        row.set(playback->state(), *host);
        EXPECT_EQ(playback->_stagePlaybackActive(), row.active);
    }
}

TEST_F(KvoHostPlaybackTest, VolumesAreWrittenIntoTheHostsTeams) {
    addTeam(QStringLiteral("a"), QStringLiteral("teams/a/a.wav"));
    addTeam(QStringLiteral("b"), QStringLiteral("teams/b/b.wav"));
    host->currentId = QStringLiteral("a");

    // Without a team id the volume goes to the current team, here a; the next call names b and
    // must leave a at 40.
    playback->_setMainVolume(40);
    playback->_setMainVolume(70, QStringLiteral("b"));
    playback->_setCzVolume(130); // clamped

    EXPECT_EQ(host->playbackTeamById(QStringLiteral("a"))->volMain(), 40);
    EXPECT_EQ(host->playbackTeamById(QStringLiteral("b"))->volMain(), 70);
    EXPECT_EQ(host->playbackTeamById(QStringLiteral("a"))->volCz(), 100);
    EXPECT_EQ(playback->state()._volMain, 40) << "another team's volume leaves the current one";
    EXPECT_EQ(playback->state()._volCz, 100);
    // A second write to the same team, this time within the range, so 25 is stored unchanged in
    // both the team and the state.
    playback->_setCzVolume(25);
    EXPECT_EQ(host->playbackTeamById(QStringLiteral("a"))->volCz(), 25);
    EXPECT_EQ(playback->state()._volCz, 25);
    // Four volume calls leave three markers: volCz:a is expected once although _setCzVolume ran
    // twice.
    EXPECT_EQ(host->fieldEdits, (QStringList{QStringLiteral("volMain:a"), QStringLiteral("volMain:b"),
                                             QStringLiteral("volCz:a")}))
        << "each volume's own marker";
}

} // namespace
