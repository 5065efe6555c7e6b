// The host server on its own, with a fake host instead of a page, on a real loopback socket: what
// the routes ask of the host and what they answer from it.
#include "kvo_fake_clock.h"
#include "kvo_raw_http_client.h"
#include "kvo_task_wait.h"

#include "audio/engine/kvo_audio_error.h"
#include "server/kvo_host_server.h"
#include "server/kvo_http_connection.h"
#include "server/kvo_http_server.h"
#include "server/kvo_http_server_response.h"
#include "store/kvo_preferences.h"
#include "store/kvo_store_error.h"
#include "util/kvo_random.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>
#include <string>

namespace {

// Gives 0 for every draw, so whatever the server derives from random numbers is the same in each
// run.
class FixedRandom final : public KvoRandom {
public:
    std::uint32_t below(std::uint32_t) override { return 0; }
};

// A host that answers from its fields and writes every operation it is asked for into `calls`.
class RecordingHost final : public KvoHostServerHost {
public:
    // In the order in which the operations were asked for. SetUp empties the list once the server
    // runs, so that a test sees what its own requests caused.
    QStringList calls;
    QStringList logs;
    // The first entry is the current team; the remote commands that work on cuts are checked
    // against it.
    KvoTeamList teams;
    KvoJson payload = KvoJson::object();
    bool mainPlaying = false;
    std::int64_t mainPosition = 0;
    bool competitionMode = false;
    QStringList pellarTeamIds;
    // What hostApplyPushedState returns, that is, whether the push is to count as having changed
    // the teams. The fake does not look into the body for it.
    bool pushedTeams = false;
    // While this is true the host reports that its library is still being read, and the server
    // holds back the requests that need it. Changing it wakes nobody: a test must also call the
    // server's _libraryLoadFinished() or _libraryLoadAbandoned().
    bool loadPending = false;
    // Why a save that answers for its change fails; empty: it is written.
    QString saveFailure;
    // How the next training track's load fails; none: it loads.
    std::optional<KvoAudioError> specialFailure;

    // The calls so far, in order, for readable comparisons.
    std::string callsText() const { return calls.join(QStringLiteral(" | ")).toStdString(); }

    bool hostMounted() const override { return true; }
    bool hostBootDone() const override { return true; }
    bool hostLibraryLoadPending() const override { return loadPending; }
    void hostRebuild() override {}
    void hostAppendLog(const QString& text) override { logs.append(text); }
    void hostShowNotice(const QString&) override {}
    void hostMarkInteraction() override {}
    // The task returned by unawaited() is dropped on purpose. A QCoro task runs on without its
    // handle, and unawaited() catches the failures that nobody would otherwise receive.
    void hostStartUnawaited(QCoro::Task<> task, const QString& failurePrefix) override {
        unawaited(std::move(task), failurePrefix);
    }

    const KvoTeamList& hostTeams() const override { return teams; }
    // An empty list has no first entry, so that case is answered before first() is called.
    std::optional<KvoTeam> hostCurrentTeam() const override {
        return teams.isEmpty() ? std::nullopt : std::optional<KvoTeam>(teams.first());
    }
    std::optional<KvoTeam> hostTeamById(const QString& id) const override {
        for (const KvoTeam& team : teams) {
            if (team.id() == id) {
                return team;
            }
        }
        return std::nullopt;
    }
    std::optional<QString> hostRuntimeDir() const override { return std::nullopt; }
    QString hostLibraryRoot() const override { return QString(); }
    QCoro::Task<> hostSaveLocalState() override { return record(QStringLiteral("save")); }
    // The call is recorded before the failure is thrown, so a failed save appears in `calls` like
    // a written one. As this is a coroutine, the exception reaches whoever awaits the task, not
    // the place that makes the call.
    QCoro::Task<> hostSaveLocalStateOrFail() override {
        calls.append(QStringLiteral("save"));
        if (!saveFailure.isEmpty()) {
            throw KvoStoreError(saveFailure);
        }
        co_return;
    }
    QCoro::Task<> hostWriteWaitingLocalSave() override { return record(QStringLiteral("writeWaitingSave")); }
    void hostApplyStateData(const KvoJson&, const QString& sourceLabel) override {
        calls.append(QStringLiteral("applyStateData ") + sourceLabel);
    }
    // Writes down the body as compact JSON and leaves `teams` as they are, so a test can compare
    // exactly what the server passed on.
    bool hostApplyPushedState(const KvoJson& body) override {
        calls.append(QStringLiteral("applyPushedState ") + QString::fromStdString(body.dump()));
        return pushedTeams;
    }
    // Hands over the fields a test has set and records that it was asked, which lets a test check
    // the order of the save and the document.
    void hostFillStateDocument(KvoStateDocumentInput& input) override {
        calls.append(QStringLiteral("fillStateDocument"));
        input.payload = payload;
        input.mainPlaying = mainPlaying;
        input.mainPosition = mainPosition;
        input.competitionMode = competitionMode;
        input.pellarSelectedTeamIds = pellarTeamIds;
    }
    void hostCurrentTeamPublished(const QString&) override {}

    bool hostSomethingPlays() const override { return mainPlaying; }
    bool hostMainOrCadenzoPlays() const override { return mainPlaying; }
    std::int64_t hostLastInteractionMicros() const override { return 0; }
    std::int64_t hostLastPlaybackActivityMicros() const override { return 0; }
    void hostPlaybackChanged() override {}
    void hostUpdatePlayedExtraTracks() override {}

    QString hostPellarServerId() const override { return QStringLiteral("srv-test"); }
    void hostQueuePellarEvent(const QString& type, const KvoJson&, const QString& teamId) override {
        calls.append(QStringLiteral("queue ") + type + QLatin1Char(' ') + teamId);
    }
    void hostQueueCutUpsert(const KvoTeam&, const KvoSegment&, int index) override {
        calls.append(QStringLiteral("queueCutUpsert ") + QString::number(index));
    }
    void hostSchedulePellarEventSync() override { calls.append(QStringLiteral("pellarEventSync")); }
    void hostStartPellarSync() override {}
    QCoro::Task<std::vector<KvoJson>> hostPellarSongDescriptors() override {
        co_return std::vector<KvoJson>{};
    }
    KvoJson hostPellarEventsDocument() const override { return KvoJson::object(); }
    KvoJson hostPellarSyncDebugDocument() const override { return KvoJson::object(); }
    QCoro::Task<bool> hostPellarBatchSenderAccepted(QString, std::optional<QString>) override {
        co_return false;
    }
    QCoro::Task<KvoJson> hostReceivePellarEvents(KvoJson, std::optional<QString>) override {
        co_return KvoJson::object();
    }
    QCoro::Task<KvoHttpServerResponse> hostPellarSongResponse(QString, QString, QString, QString) override {
        co_return KvoHttpServerResponse::error(404, QStringLiteral("not_found"));
    }
    // This is no coroutine, as it has no co_return: the exception leaves the call itself and not
    // the awaiting of a task.
    QCoro::Task<KvoBuiltTeamPackage> hostBuildTeamPackage(std::optional<QStringList>) override {
        throw std::runtime_error("no packages here");
    }
    QCoro::Task<KvoJson> hostImportTeamPackage(QString, QString) override { co_return KvoJson::object(); }

    // Replaces the team with the same id in place, so its position, and with it the current team,
    // stays the same. An id that is not in the list changes nothing but is still recorded.
    void hostReplaceTeamFromRemote(const KvoTeam& team, bool, bool) override {
        calls.append(QStringLiteral("replaceTeam ") + team.id());
        for (KvoTeam& entry : teams) {
            if (entry.id() == team.id()) {
                entry = team;
            }
        }
    }

    QCoro::Task<> hostToggleFullscreen() override { return record(QStringLiteral("toggleFullscreen")); }
    void hostOpenControlCenter() override { calls.append(QStringLiteral("openControlCenter")); }
    void hostCloseControlCenter() override { calls.append(QStringLiteral("closeControlCenter")); }
    void hostSelectTeam(const QString& teamId) override {
        calls.append(QStringLiteral("selectTeam ") + teamId);
    }
    void hostSelectMainProgram(const QString& teamId, const QString& programId) override {
        calls.append(QStringLiteral("selectMainProgram ") + teamId + QLatin1Char(' ') + programId);
    }
    QCoro::Task<> hostPlayMain() override { return record(QStringLiteral("playMain")); }
    QCoro::Task<> hostPausePlayback(bool preserve) override {
        return record(QStringLiteral("pause ") +
                      (preserve ? QStringLiteral("keep") : QStringLiteral("reset")));
    }
    QCoro::Task<> hostResetMain() override { return record(QStringLiteral("resetMain")); }
    QCoro::Task<> hostSeekMain(std::int64_t micros) override {
        return record(QStringLiteral("seekMain ") + QString::number(micros));
    }
    QCoro::Task<> hostStartCutCapture() override { return record(QStringLiteral("startCutCapture")); }
    QCoro::Task<> hostFinishCutCapture() override { return record(QStringLiteral("finishCutCapture")); }
    // The value that the command test expects back when a remote sends a volume that cannot be
    // read.
    int hostMainVolume() const override { return 64; }
    // A call without a team id is written as "-", so it can be told from one with an id.
    void hostSetMainVolume(int value, std::optional<QString> teamId) override {
        calls.append(QStringLiteral("mainVolume ") + QString::number(value) + QLatin1Char(' ') +
                     teamId.value_or(QStringLiteral("-")));
    }
    QCoro::Task<> hostSetExtraTrackFadeOutSeconds(int) override { co_return; }
    QCoro::Task<> hostSetExtraTrackPlayedThresholdPercent(int) override { co_return; }
    QCoro::Task<> hostSetExtraTrackPlayedVisibleMinutes(int) override { co_return; }
    QCoro::Task<> hostPlayCadenzo() override { return record(QStringLiteral("playCadenzo")); }
    QCoro::Task<> hostResetCadenzo() override { co_return; }
    int hostCadenzoVolume() const override { return 100; }
    void hostSetCadenzoVolume(int, std::optional<QString>) override {}
    QString hostCadenzoRepeat() const override { return QStringLiteral("Infinity"); }
    void hostSetCadenzoRepeat(const QString&) override {}
    QCoro::Task<> hostPickCadenzoTrack() override { co_return; }
    void hostClearCadenzoTrack() override {}
    QCoro::Task<> hostPlayCut(int index) override {
        return record(QStringLiteral("playCut ") + QString::number(index));
    }
    QCoro::Task<> hostFinishActiveCut() override { co_return; }
    QCoro::Task<> hostPlayExtraTrack(KvoExtraTrack) override { co_return; }
    QCoro::Task<> hostFadeOutExtraTrack(KvoExtraTrack) override { co_return; }
    QCoro::Task<> hostResetExtraTrack(KvoExtraTrack) override { co_return; }
    QCoro::Task<> hostTogglePauseResetMode() override { co_return; }
    bool hostCompetitionMode() const override { return competitionMode; }
    void hostEnterCompetitionMode() override { calls.append(QStringLiteral("enterCompetitionMode")); }
    QCoro::Task<> hostExitCompetitionMode() override { co_return; }
    void hostOpenCompetitionCuts() override {}
    void hostOpenCompetitionCadenzo() override {}
    QCoro::Task<> hostStartCompetitionCue() override { co_return; }
    QCoro::Task<> hostEndCompetitionCue() override { co_return; }
    QCoro::Task<> hostOpenSpecialMode(QString) override { co_return; }
    QCoro::Task<> hostCloseSpecialMode() override { co_return; }
    QCoro::Task<> hostToggleSpecialPlayback() override { co_return; }
    QCoro::Task<> hostResetSpecial() override { co_return; }
    int hostSpecialIndex() const override { return 0; }
    QCoro::Task<> hostSelectSpecial(int) override { co_return; }
    // Throws a copy, so the failure stays set and meets every later call until the test changes
    // it.
    QCoro::Task<> hostNextSpecial() override {
        if (specialFailure) {
            throw *specialFailure;
        }
        co_return;
    }
    int hostSpecialVolume() const override { return 50; }
    QCoro::Task<> hostSetSpecialVolume(int, std::optional<QString>) override { co_return; }

private:
    // Takes the text by value, because it has to live in the coroutine and not in the caller's
    // temporary. QCoro tasks start at once, so the entry is in the list as soon as the operation
    // is called, even if nobody awaits the task.
    QCoro::Task<> record(QString call) {
        calls.append(std::move(call));
        co_return;
    }
    // Both parameters are taken by value, so the task and the prefix live in the coroutine for as
    // long as it is suspended. A failure derived from std::exception ends as a log line that
    // begins with the prefix.
    QCoro::Task<> unawaited(QCoro::Task<> task, QString failurePrefix) {
        try {
            co_await std::move(task);
        } catch (const std::exception& error) {
            logs.append(failurePrefix + QString::fromUtf8(error.what()));
        }
    }
};

// The cuts do not touch: cut i runs from i * 2 to i * 2 + 1, so cut 0 is 0 to 1 and cut 1 is 2 to
// 3. With 0 cuts the team has an empty list of segments.
KvoTeam teamWithCuts(const char* id, int cuts) {
    KvoJson segments = KvoJson::array();
    for (int i = 0; i < cuts; ++i) {
        segments.push_back({{"name", "Cut " + std::to_string(i)}, {"start", i * 2}, {"end", i * 2 + 1}});
    }
    return KvoTeam::fromJson({{"id", id}, {"name", std::string("Team ") + id}, {"segments", segments}});
}

// Runs a real server on a loopback port with the recording host behind it. The requests go through
// the socket, while the host's fields and the server's markers are set and read directly.
class HostServerWithFakeHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        preferences = std::make_unique<KvoPreferences>(folder.filePath(QStringLiteral("prefs.json")));
        // The server takes ownership of the host. The plain pointer is kept to set its answers and
        // read its calls, and may be used only as long as the server object exists.
        auto made = std::make_unique<RecordingHost>();
        host = made.get();
        // "a" is the current team, with cuts 0 and 1; "b" has none.
        host->teams = {teamWithCuts("a", 2), teamWithCuts("b", 0)};
        // The address list is empty, so nothing depends on the network interfaces of the machine
        // that runs the test.
        server = std::make_unique<KvoHostServer>(
            KvoHostServerDeps{.clock = clock,
                              .preferences = *preferences,
                              .random = random,
                              .interfaceAddresses = [] { return QList<KvoInterfaceAddress>(); }},
            std::move(made));
        kvoWait(server->_startServer(true));
        ASSERT_TRUE(server->_serverRuns()) << host->logs.join(QLatin1Char('\n')).toStdString();
        port = server->httpServer()->serverPort();
        // Starting the server may already have asked the host for something; the tests compare the
        // whole list and need it to begin empty.
        host->calls.clear();
    }

    // Also runs when SetUp stopped at a failed assertion, so there may be no server yet. One test
    // disposes of the server itself, so dispose() has to bear being called a second time.
    void TearDown() override {
        if (server) {
            server->dispose();
        }
    }

    // Each call opens its own connection and waits for the answer. Without an answer it records a
    // failure and returns an empty response, so the test goes on and its own checks fail too. The
    // JSON content type is sent only together with a body.
    RawResponse exchange(const QByteArray& method, const QByteArray& target, const std::string& body = {}) {
        RawHttpClient client(port);
        client.send(rawRequest(method, target,
                               body.empty() ? QByteArray() : "Content-Type: application/json\r\n",
                               QByteArray::fromStdString(body)));
        const std::optional<RawResponse> response = client.read();
        EXPECT_TRUE(response.has_value()) << target.toStdString();
        return response.value_or(RawResponse{});
    }

    // Text that is not JSON gives a null value, which no expected field matches.
    static KvoJson jsonOf(const RawResponse& response) {
        const KvoJsonResult parsed = kvoParseJson(response.body);
        return parsed.ok() ? *parsed.value : KvoJson();
    }

    // Members are destroyed from the last to the first: the server goes before the preferences,
    // random source, clock and folder it was given.
    QTemporaryDir folder;
    KvoFakeClock clock;
    FixedRandom random;
    std::unique_ptr<KvoPreferences> preferences;
    RecordingHost* host = nullptr;
    std::unique_ptr<KvoHostServer> server;
    quint16 port = 0;
};

} // namespace

TEST_F(HostServerWithFakeHost, CommandsReachTheHostsOperations) {
    struct Case {
        std::string body;
        int status;
        std::string calls;
    };
    // The position comes in seconds and reaches the host in microseconds: 12.5 becomes 12500000.
    // Index 2 is one past the last cut of team "a", so the host is not asked to play, yet the
    // answer is 200, as it also is for an unknown action.
    const std::vector<Case> cases = {
        {R"({"action":"play_main"})", 200, "playMain"},
        {R"({"action":"seek_main","pos":12.5})", 200, "seekMain 12500000"},
        {R"({"action":"pause_main","preservePosition":true})", 200, "pause keep"},
        // An unreadable volume keeps the host's own value.
        {R"({"action":"vol_main","val":"laut","teamId":"a"})", 200, "mainVolume 64 a"},
        {R"({"action":"select_team","id":"b"})", 200, "selectTeam b"},
        // Cut indexes are checked against the host's current team (two cuts).
        {R"({"action":"play_cut","index":1})", 200, "playCut 1"},
        {R"({"action":"play_cut","index":2})", 200, ""},
        {R"({"action":"enter_brimlo"})", 200, "enterCompetitionMode"},
        {R"({"action":"no_such_action"})", 200, ""},
    };
    // The list is emptied before each request, so an expected empty text means that this command
    // reached no operation.
    for (const Case& c : cases) {
        host->calls.clear();
        const RawResponse response = exchange("POST", "/api/cmd", c.body);
        EXPECT_EQ(response.status, c.status) << c.body;
        EXPECT_EQ(host->callsText(), c.calls) << c.body;
    }
    // The unknown action is answered like a known one; what shows it is the line in the log.
    EXPECT_TRUE(host->logs.contains(QStringLiteral("Unbekannter Remote-Befehl: no_such_action")));
}

// A load that a newer command replaced is no failure; a failed one names its file without the
// host's folders.
TEST_F(HostServerWithFakeHost, ACommandWhoseLoadWasReplacedSucceedsAndFailuresNameNoFolder) {
    const QString file = QStringLiteral("/home/trainer/Musik/Training/sally/s1.mp3");
    struct Case {
        const char* name;
        KvoAudioError failure;
        int status;
        QString text;
    };
    // Every message holds the full path, and the error carries that path separately as well. The
    // answer must keep the wording, including the decoder's reason in brackets, and shorten the
    // path to "s1.mp3". The two cancelled loads have no expected text, since they are answered as
    // successes.
    const Case cases[] = {
        {"replaced", KvoAudioError(KvoAudioErrorKind::cancelled, QStringLiteral("Dekodieren abgebrochen: ") + file, file),
         200, QString()},
        {"replaced after its decode",
         KvoAudioError(KvoAudioErrorKind::cancelled, QStringLiteral("Laden abgebrochen: ") + file, file), 200,
         QString()},
        {"undecodable",
         KvoAudioError(KvoAudioErrorKind::undecodable,
                       QStringLiteral("Audiodatei konnte nicht dekodiert werden: %1 (Ungültige Daten)").arg(file), file),
         500, QStringLiteral("Audiodatei konnte nicht dekodiert werden: s1.mp3 (Ungültige Daten)")},
        {"missing", KvoAudioError(KvoAudioErrorKind::missing, QStringLiteral("Audiodatei nicht gefunden: ") + file, file),
         500, QStringLiteral("Audiodatei nicht gefunden: s1.mp3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The next "special_next" command throws this from hostNextSpecial(), inside the server's
        // handling of the request.
        host->specialFailure = c.failure;
        const RawResponse response = exchange("POST", "/api/cmd", R"({"action":"special_next"})");
        EXPECT_EQ(response.status, c.status);
        // Looks through the whole body and not just the error field, so the folder cannot slip out
        // in another field.
        EXPECT_FALSE(QString::fromUtf8(response.body).contains(QStringLiteral("/home/trainer")))
            << response.body.toStdString();
        if (c.status == 200) {
            EXPECT_EQ(jsonOf(response)["ok"], true);
            // A success alone would not tell the remote that its track never started; this field
            // does.
            EXPECT_EQ(jsonOf(response)["replaced"], true);
        } else {
            EXPECT_EQ(QString::fromStdString(jsonOf(response).value("error", std::string())), c.text)
                << response.body.toStdString();
        }
    }
}

TEST_F(HostServerWithFakeHost, OnlyTheMasterRemoteReachesTheHost) {
    // From here on a command has to carry the cid "m1"; any other is refused before the host is
    // asked, which the empty call list shows.
    server->setMasterRemoteId(QStringLiteral("m1"));
    const RawResponse refused = exchange("POST", "/api/cmd", R"({"action":"play_main","cid":"other"})");
    EXPECT_EQ(refused.status, 423);
    EXPECT_EQ(jsonOf(refused)["error"], "master_remote_required");
    EXPECT_EQ(host->callsText(), "");

    const RawResponse accepted = exchange("POST", "/api/cmd", R"({"action":"play_main","cid":"m1"})");
    EXPECT_EQ(accepted.status, 200);
    EXPECT_EQ(host->callsText(), "playMain");
}

TEST_F(HostServerWithFakeHost, StateDocumentIsBuiltFromWhatTheHostAnswersOnceItsSaveIsWritten) {
    // The payload's own team list is empty on purpose. The two teams expected in the document can
    // then have come only from the host's teams.
    host->payload = {{"currentId", "a"}, {"teams", KvoJson::array()}};
    host->mainPlaying = true;
    // In microseconds; the document gives seconds, so 12'345'000 becomes 12.345.
    host->mainPosition = 12'345'000;
    host->competitionMode = true;
    host->pellarTeamIds = {QStringLiteral("b")};

    // The cid in the address is what registers the caller as a remote, which the count at the end
    // checks.
    const RawResponse response = exchange("GET", "/api/state?cid=r1");
    ASSERT_EQ(response.status, 200);
    const KvoJson document = jsonOf(response);
    EXPECT_EQ(document["currentId"], "a");
    ASSERT_EQ(document["teams"].size(), 2u);
    EXPECT_EQ(document["teams"][1]["id"], "b");
    EXPECT_EQ(document["mainPlaying"], true);
    EXPECT_DOUBLE_EQ(document["mainPosition"].get<double>(), 12.345);
    EXPECT_EQ(document["competitionMode"], true);
    EXPECT_EQ(document["pellarSelectedTeamIds"], KvoJson::array({"b"}));
    EXPECT_EQ(document["serverKind"], "sarn-native");
    // A remote sees no state that is not on disk: the waiting save is written before the document.
    EXPECT_EQ(host->callsText(), "writeWaitingSave | fillStateDocument");
    EXPECT_EQ(server->remoteOnlineCount(), 1) << "the caller is registered";
}

TEST_F(HostServerWithFakeHost, RemoteCutEditGoesToTheHostAndMovesTheTeamsMarker) {
    // Sets both markers to a value of their own, so that one left alone can be told from one moved
    // to the clock's time.
    server->setStateMarkers(1.0, 1.0);
    const RawResponse response =
        exchange("POST", "/api/cmd", R"({"action":"update_segment","teamId":"a","index":0,"name":"Neu"})");
    EXPECT_EQ(response.status, 200);
    // The order counts: the changed team is in place before its cut is queued for the peers, and
    // the save is asked for before the sync is scheduled.
    EXPECT_EQ(host->callsText(), "replaceTeam a | queueCutUpsert 0 | save | pellarEventSync");
    EXPECT_EQ(host->teams.first().segments().first().name().toStdString(), "Neu");
    EXPECT_EQ(server->teamsTs(), clock.nowSeconds());
    EXPECT_EQ(server->serverTs(), clock.nowSeconds());
}

TEST_F(HostServerWithFakeHost, APushedTeamListThatWouldPassTheTeamCapIsRefusedWhole) {
    // Builds a push with `count` proper teams and `blankIds` entries whose id and name are blank.
    // The volume is there so that a push taken only in part would show.
    const auto teamsOf = [](int count, int blankIds) {
        KvoJson teams = KvoJson::array();
        for (int i = 0; i < count; ++i) {
            teams.push_back({{"id", "t" + std::to_string(i)}, {"name", "T"}});
        }
        for (int i = 0; i < blankIds; ++i) {
            teams.push_back({{"id", " "}, {"name", ""}});
        }
        return KvoJson{{"teams", teams}, {"volMain", 40}};
    };
    // The host already stands at the cap, with t0 to t299. The refused push repeats these ids and
    // adds t300, which makes 301.
    host->teams.clear();
    for (int i = 0; i < 300; ++i) {
        host->teams.append(KvoTeam::fromJson(KvoJson{{"id", "t" + std::to_string(i)}}));
    }
    server->setStateMarkers(1.0, 1.0);
    const RawResponse refused =
        exchange("POST", "/api/push_state", kvoJsonCompact(teamsOf(301, 0)).toStdString());
    EXPECT_EQ(refused.status, 413);
    EXPECT_NE(refused.body.indexOf("zu viele Teams (301, höchstens 300)"), -1) << refused.body.toStdString();
    EXPECT_EQ(host->callsText(), "") << "nothing applied, nothing saved";
    // A refused push may not move the marker, since nothing has changed that remotes would have to
    // fetch.
    EXPECT_EQ(server->serverTs(), 1.0);

    // Entries that never become teams do not count; the same number of teams passes.
    const RawResponse taken =
        exchange("POST", "/api/push_state", kvoJsonCompact(teamsOf(300, 5)).toStdString());
    EXPECT_EQ(taken.status, 200) << taken.body.toStdString();
    EXPECT_NE(host->callsText().find("applyPushedState"), std::string::npos) << host->callsText();
}

TEST_F(HostServerWithFakeHost, PushedStateMovesTheTeamsMarkerOnlyWhenTheHostTookTeams) {
    for (const bool tookTeams : {false, true}) {
        host->calls.clear();
        host->pushedTeams = tookTeams;
        // Put back in each round; otherwise the second round would begin with the markers the
        // first one moved.
        server->setStateMarkers(1.0, 1.0);
        const RawResponse response = exchange("POST", "/api/push_state", R"({"volMain":40})");
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(host->callsText(), R"(applyPushedState {"volMain":40} | save)");
        // The server marker moves in both rounds, as the volume changed either way. The teams'
        // marker stays at 1.0 unless the host reports that it took teams, so remotes need not
        // fetch an unchanged team list again.
        EXPECT_EQ(server->serverTs(), clock.nowSeconds());
        EXPECT_EQ(server->teamsTs(), tookTeams ? clock.nowSeconds() : 1.0) << tookTeams;
    }
}

// A pushed state and a remote's team edit wait for their save: when it fails, so does the answer,
// with the router's error answer; the change itself has been made.
TEST_F(HostServerWithFakeHost, APushOrARemoteEditWhoseSaveFailsIsAnsweredAsFailed) {
    // From now on hostSaveLocalStateOrFail() throws this text, and the answer must carry it
    // unchanged.
    host->saveFailure = QStringLiteral("Änderung konnte nicht gespeichert werden: Datenträger voll");
    const std::pair<QByteArray, std::string> requests[] = {
        {"/api/push_state", R"({"volMain":40})"},
        {"/api/cmd", R"({"action":"update_segment","teamId":"a","index":0,"name":"Neu"})"},
    };
    for (const auto& [target, body] : requests) {
        host->calls.clear();
        const RawResponse response = exchange("POST", target, body);
        EXPECT_EQ(response.status, 500) << target.toStdString();
        EXPECT_EQ(
            jsonOf(response),
            (KvoJson{{"ok", false}, {"error", "Änderung konnte nicht gespeichert werden: Datenträger voll"}}))
            << target.toStdString();
        // Shows that the 500 comes from the save that was tried and not from a refusal before it.
        EXPECT_NE(host->callsText().find("save"), std::string::npos) << host->callsText();
    }
    // The failed save does not take the edit back: the host's team holds the new name although the
    // remote was told of an error.
    EXPECT_EQ(host->teams.first().segments().first().name().toStdString(), "Neu");
    EXPECT_TRUE(host->calls.contains(QStringLiteral("pellarEventSync")))
        << "the edit still goes to the peers";
}

TEST_F(HostServerWithFakeHost, RequestsOnTheLibraryWaitForItsStartUpLoad) {
    host->loadPending = true;
    host->payload = {{"currentId", "a"}, {"teams", KvoJson::array()}};
    // Each request on a connection of its own, sent while the library is still being loaded.
    const std::vector<std::pair<QByteArray, QByteArray>> asked = {
        {"GET", "/api/state"}, {"GET", "/api/teams"}, {"GET", "/api/poll"},
        {"GET", "/api/files"}, {"POST", "/api/cmd"},
    };
    // Keeps the connections open side by side, since none of them is answered before the load
    // ends. The blocking exchange() could not be used for them.
    std::vector<std::unique_ptr<RawHttpClient>> clients;
    for (const auto& [method, target] : asked) {
        clients.push_back(std::make_unique<RawHttpClient>(port));
        const bool command = method == "POST";
        clients.back()->send(rawRequest(method, target, command ? "Content-Type: application/json\r\n" : "",
                                        command ? R"({"action":"play_main"})" : ""));
    }
    // Runs the event loop until all five requests have arrived and wait. Without this the checks
    // below could pass simply because a request had not been read yet.
    ASSERT_TRUE(kvoRunUntil([&]() { return server->_libraryLoadWaiters().count() == 5; }, 10000))
        << server->_libraryLoadWaiters().count();
    // Meanwhile the address and the ping answer at once, and nothing of the library was asked for.
    EXPECT_EQ(exchange("GET", "/api/ip").status, 200);
    EXPECT_EQ(exchange("GET", "/api/ping").status, 200);
    // A wake while the load still runs lets nothing through.
    server->_libraryLoadFinished();
    EXPECT_EQ(server->_libraryLoadWaiters().count(), 5);
    // Not a single byte may have been sent, not even a status line, because the result is not
    // known yet.
    for (const std::unique_ptr<RawHttpClient>& client : clients) {
        EXPECT_TRUE(client->received.isEmpty()) << client->received.toStdString();
    }
    EXPECT_EQ(host->callsText(), "");

    // The flag has to fall before the wake: as shown above, a wake while the load is still pending
    // leaves all requests waiting.
    host->loadPending = false;
    server->_libraryLoadFinished();
    for (std::size_t i = 0; i < clients.size(); ++i) {
        const std::optional<RawResponse> answer = clients[i]->read();
        ASSERT_TRUE(answer) << asked[i].second.toStdString();
        EXPECT_EQ(answer->status, 200) << asked[i].second.toStdString();
        // The first two entries of `asked` are the state and the team list, the ones whose answers
        // hold the teams.
        if (i < 2) {
            EXPECT_EQ(jsonOf(*answer)["teams"].size(), 2u) << "the document holds the loaded library";
        }
    }
    // The command was held back and not dropped: it reaches the host once the library is there.
    EXPECT_TRUE(host->calls.contains(QStringLiteral("playMain"))) << host->callsText();
    EXPECT_EQ(server->_libraryLoadWaiters().count(), 0);

    // A request that still waits when the server is disposed ends without an answer.
    host->loadPending = true;
    RawHttpClient late(port);
    late.send(rawRequest("GET", "/api/state"));
    ASSERT_TRUE(kvoRunUntil([&]() { return server->_libraryLoadWaiters().count() == 1; }, 10000));
    // Disposing must release the waiting request, or its coroutine would outlast the server. The
    // client sees its connection close without a byte of an answer.
    server->dispose();
    EXPECT_EQ(server->_libraryLoadWaiters().count(), 0);
    EXPECT_TRUE(late.waitClosed());
    EXPECT_TRUE(late.received.isEmpty()) << late.received.toStdString();
}

TEST_F(HostServerWithFakeHost, RequestsOnALibraryLoadThatWasGivenUpAreAnswered503) {
    host->loadPending = true;
    const std::vector<std::pair<QByteArray, QByteArray>> asked = {
        {"GET", "/api/state"},          {"GET", "/api/poll"},      {"GET", "/api/files"},
        {"GET", "/api/pellar/events"},  {"GET", "/api/team_package"},
        {"GET", "/api/pellar/song?teamId=a&slot=main"},            {"POST", "/api/cmd"},
    };
    // Sends the request and hands back the client unread, so the same code serves the requests
    // that are left waiting and the ones that are read at once.
    const auto send = [&](const std::pair<QByteArray, QByteArray>& request) {
        auto client = std::make_unique<RawHttpClient>(port);
        const bool command = request.first == "POST";
        client->send(rawRequest(request.first, request.second,
                                command ? "Content-Type: application/json\r\n" : "",
                                command ? R"({"action":"vol_main","teamId":"a","val":30})" : ""));
        return client;
    };
    std::vector<std::unique_ptr<RawHttpClient>> waiting;
    for (const auto& request : asked) {
        waiting.push_back(send(request));
    }
    // All seven must be waiting before the load is given up; one that arrived later would test the
    // other case, that of the latecomers.
    ASSERT_TRUE(kvoRunUntil([&]() { return server->_libraryLoadWaiters().count() == int(asked.size()); }, 10000))
        << server->_libraryLoadWaiters().count();
    // The host ends before its load: those that waited, and those that come after, hear so.
    server->_libraryLoadAbandoned();
    EXPECT_EQ(server->_libraryLoadWaiters().count(), 0);
    for (std::size_t i = 0; i < asked.size(); ++i) {
        // Checks two clients for each request: the one that waited when the load was given up and
        // a new one sent now. Moving the first out of `waiting` closes its connection at the end
        // of the round.
        for (const std::unique_ptr<RawHttpClient>& client : {std::move(waiting[i]), send(asked[i])}) {
            const std::optional<RawResponse> answer = client->read();
            ASSERT_TRUE(answer) << asked[i].second.toStdString();
            EXPECT_EQ(answer->status, 503) << asked[i].second.toStdString() << answer->body.toStdString();
        }
    }
    EXPECT_EQ(server->_libraryLoadWaiters().count(), 0);
    // The volume command is among the requests, so the empty list also shows that no change was
    // made to teams that were never read.
    EXPECT_EQ(host->callsText(), "") << "nothing of the unread library was asked for or changed";
}

TEST_F(HostServerWithFakeHost, ClientsThatNeverReadTheStateDocumentHoldItsTeamsOnce) {
    // A library whose state document is most of a MB, nearly all of it the teams and their
    // fingerprint.
    host->teams.clear();
    // 50 teams of 40 cuts each make 2000 cuts, enough to bring the document above the 500'000
    // bytes asserted below.
    for (int i = 0; i < 50; ++i) {
        host->teams.append(teamWithCuts(("t" + std::to_string(i)).c_str(), 40));
    }
    host->payload = {{"currentId", "t0"}, {"teams", KvoJson::array()}};
    // This answer serves twice: its size is the measure for the bound, and its teams are compared
    // with those of the last answer.
    const RawResponse first = exchange("GET", "/api/state?cid=reader");
    ASSERT_EQ(first.status, 200);
    const qint64 document = first.body.size();
    // With a small document the bound below would hold even if every connection kept its own copy,
    // so the size is checked first.
    ASSERT_GT(document, 500'000);

    // Remotes of their own (each its own caller's part of the document) that ask four times and
    // never read.
    constexpr int silentCount = 16;
    std::vector<std::unique_ptr<RawSilentClient>> silent;
    for (int i = 0; i < silentCount; ++i) {
        // The four requests go out together on one connection, so three of them wait behind an
        // answer that is never read. The cid differs for each connection, which gives each its own
        // part of the document.
        QByteArray requests;
        for (int k = 0; k < 4; ++k) {
            requests += rawRequest("GET", "/api/state?cid=silent" + QByteArray::number(i));
        }
        silent.push_back(std::make_unique<RawSilentClient>(port, requests));
        ASSERT_TRUE(silent.back()->connected());
    }
    // The highest value seen and not the last one, since the amount held may already have fallen
    // again when the test looks at the end.
    qint64 mostUnsent = 0;
    // Called again and again while the event loop runs, so it also takes a sample each time. It is
    // done when every client's answer has started, which does not require that any of them is
    // complete.
    const auto allAnswered = [&]() {
        mostUnsent = std::max(mostUnsent, server->httpServer()->unsentBytes());
        return std::all_of(silent.begin(), silent.end(), [](const auto& client) { return client->answerStarted(); });
    };
    ASSERT_TRUE(kvoRunUntil(allAnswered, 20000));
    // Lets the server go on for a few more rounds, so that data queued after the first bytes of
    // the answers is counted as well.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        mostUnsent = std::max(mostUnsent, server->httpServer()->unsentBytes());
    }
    // The teams' bytes once, and per connection its window of the answer and its own small part.
    const qint64 perConnection = KvoHttpConnection::answerWindowBytes + KvoHttpConnection::answerChunkBytes + 16 * 1024;
    EXPECT_LE(mostUnsent, document + silentCount * perConnection)
        << "held: " << mostUnsent << ", one document: " << document;

    // A remote that reads gets the whole document, with the teams as before and its own role.
    const RawResponse again = exchange("GET", "/api/state?cid=reader");
    ASSERT_EQ(again.status, 200);
    const KvoJson before = jsonOf(first);
    const KvoJson parsed = jsonOf(again);
    EXPECT_EQ(parsed["teams"].size(), 50u);
    // Sharing the teams' bytes between the answers must not change them: both the teams and their
    // fingerprint equal those of the first answer.
    EXPECT_EQ(parsed["teams"], before["teams"]);
    EXPECT_EQ(parsed["teamsFingerprint"], before["teamsFingerprint"]);
    // The 16 silent remotes and the reader make 17; the reader asked twice but counts once.
    EXPECT_EQ(parsed["remotes"].size(), silentCount + 1u);
    EXPECT_EQ(parsed["remoteRole"], "follower");
}
