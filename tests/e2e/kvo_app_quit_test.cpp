// The built host asked to end (SIGTERM) while work is under way: while two paired partners' long
// batches are being taken, and in the first moments of a start. Every quit ends with exit code 0
// and nothing from the sanitizers (no use of freed memory, no leak). A start of the sanitizer
// build costs seconds, so a run makes a few quits by default; KVO_E2E_QUITS asks for more.
#include "kvo_app_host.h"
#include "kvo_pellar_journal_records.h"
#include "kvo_pellar_partner_device.h"
#include "kvo_virtual_display.h"

#include "util/kvo_lenient.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Quits per test: KVO_E2E_QUITS when set, else the given default.
int kvoQuitStarts(int byDefault) {
    const int asked = qEnvironmentVariableIntValue("KVO_E2E_QUITS");
    return asked > 0 ? asked : byDefault;
}

constexpr int kvoQuitTeamCount = 50;
constexpr int kvoQuitBatchEvents = 200;

KvoJson kvoQuitLibrary() {
    KvoJson teams = KvoJson::array();
    for (int i = 0; i < kvoQuitTeamCount; ++i) {
        teams.push_back({{"id", "t" + std::to_string(i)},
                         {"name", "Team " + std::to_string(i)},
                         {"teamModified", 1700000000.0},
                         {"seasonEpoch", 1700000000.0}});
    }
    return KvoJson{{"teams", teams}, {"currentId", "t0"}};
}

// What a partner sends after a long edit session: one volume change per event, each newer than
// what the host has, over the library's teams.
KvoJson kvoQuitVolumesBatch(const std::string& sourceServerId, int start) {
    const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    KvoJson events = KvoJson::array();
    for (int i = 0; i < kvoQuitBatchEvents; ++i) {
        const double volume = 0.2 + 0.6 * ((start + i) % 10) / 10.0;
        events.push_back({{"id", sourceServerId + "-vol-" + std::to_string(start) + "-" + std::to_string(i)},
                          {"sourceServerId", sourceServerId},
                          {"createdAt", "2026-01-01T00:00:00.000Z"},
                          {"type", "team.volumes"},
                          {"teamId", "t" + std::to_string(i % kvoQuitTeamCount)},
                          {"payload",
                           {{"volMain", volume},
                            {"volCz", volume},
                            {"fieldModified", now - 60.0 + 0.001 * i},
                            {"seasonEpoch", 1700000000.0}}}});
    }
    return KvoJson{{"sourceServerId", sourceServerId}, {"sourceName", "Halle " + sourceServerId}, {"events", events}};
}

// Whether the host journalled the event as received: it is taking the event's batch.
bool kvoQuitBatchTaken(const KvoAppProcess& host, const std::string& eventId) {
    for (const KvoJson& record :
         kvoPellarJournalRecords(host.home.filePath(QStringLiteral("local/Korvanto/data/pellar_logs")))) {
        if (kvoField(record, "eventId") == eventId) {
            return true;
        }
    }
    return false;
}

void kvoExpectCleanEnd(QProcess& app, QByteArray& output) {
    ASSERT_TRUE(app.waitForFinished(90000));
    output += app.readAll();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << output.right(8000).toStdString();
    EXPECT_EQ(app.exitCode(), 0) << output.right(8000).toStdString();
    EXPECT_FALSE(output.contains("Sanitizer")) << output.right(8000).toStdString();
    EXPECT_FALSE(output.contains("runtime error")) << output.right(8000).toStdString();
}

} // namespace

// The first connection the starting host takes: a connection is tried every 2 ms, so what is sent
// on it comes within milliseconds of the server's start. None when the host ended first.
std::unique_ptr<RawHttpClient> kvoFirstAcceptedConnection(KvoAppProcess& host) {
    QElapsedTimer waited;
    waited.start();
    while (host.running() && waited.elapsed() < 60000) {
        auto client = std::make_unique<RawHttpClient>(host.port);
        if (client->isConnected()) {
            return client;
        }
        QEventLoop turn;
        QTimer::singleShot(2, &turn, &QEventLoop::quit);
        turn.exec();
    }
    return nullptr;
}

// 300 teams of 8 cuts each (a start-up load that takes a while); the first team plays a song from
// the home, and the outbox holds one event for the partners.
KvoJson kvoQuitLargeLibrary(const QString& songFile) {
    KvoJson teams = KvoJson::array();
    for (int i = 0; i < 300; ++i) {
        KvoJson cuts = KvoJson::array();
        for (int cut = 0; cut < 8; ++cut) {
            cuts.push_back({{"name", "Cut " + std::to_string(cut)},
                            {"start", 10.0 * cut},
                            {"end", 10.0 * cut + 8.0},
                            {"syncId", "s" + std::to_string(i) + "-" + std::to_string(cut)}});
        }
        KvoJson team = {{"id", "t" + std::to_string(i)}, {"name", "Team " + std::to_string(i)}, {"segments", cuts}};
        if (i == 0) {
            team["track"] = kvoToUtf8(songFile);
        }
        teams.push_back(std::move(team));
    }
    const KvoJson queued = {{"id", "kvo-queued-event"}, {"type", "team.volumes"}, {"teamId", "t1"}};
    return KvoJson{{"teams", teams}, {"currentId", "t0"}, {"pellarOutbox", KvoJson::array({queued})}};
}

// One team of the state file the host left behind.
KvoJson kvoStoredTeam(const QTemporaryDir& home, const std::string& id) {
    QFile file(kvoStateFileIn(home));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const KvoJsonResult parsed = kvoParseJson(file.readAll());
    if (!parsed.ok()) {
        return {};
    }
    for (const KvoJson& team : kvoField(*parsed.value, "teams")) {
        if (kvoField(team, "id") == id) {
            return team;
        }
    }
    return {};
}

// Two partners post 200-event volume batches 50 ms apart; the host is asked to end once it has taken
// half of the first one, at points spread over the next 250 ms: the second batch waits behind the
// first meanwhile, and the first is taken in pieces with turns of the event loop between them.
TEST(KvoAppQuit, QuitWhilePartnersBatchesAreTakenEndsCleanly) {
    KvoPellarPartnerDevice partnerB(QStringLiteral("127.0.0.80"), "kvo-partner-b");
    KvoPellarPartnerDevice partnerC(QStringLiteral("127.0.0.81"), "kvo-partner-c");
    ASSERT_TRUE(partnerB.start());
    ASSERT_TRUE(partnerC.start());
    const QByteArray library = kvoJsonCompact(kvoQuitLibrary());
    const QByteArray preferences = kvoJsonCompact(
        KvoJson{{"mirel.kvo_app_mode", "player"},
                {"mirel.kvo_pellar_server_id", "kvo-host-a"},
                {"mirel.kvo_pellar_auto_connect_server_ids_v1",
                 KvoJson::array({partnerB.serverId(), partnerC.serverId()})}});
    const int quits = kvoQuitStarts(3);
    for (int quit = 0; quit < quits; ++quit) {
        SCOPED_TRACE("quit " + std::to_string(quit + 1) + " of " + std::to_string(quits));
        KvoAppProcess host;
        ASSERT_TRUE(host.home.isValid());
        kvoWriteTestFile(kvoPreferencesFileIn(host.home), preferences);
        kvoWriteTestFile(kvoStateFileIn(host.home), library);
        host.lanScanHosts = {partnerB.base(), partnerC.base()};
        QString why;
        ASSERT_TRUE(host.startHost(&why)) << why.toStdString();

        const KvoJson fromB = kvoQuitVolumesBatch(partnerB.serverId(), quit * 1000);
        const KvoJson fromC = kvoQuitVolumesBatch(partnerC.serverId(), quit * 1000 + 500);
        RawHttpClient postB(host.port, partnerB.address());
        RawHttpClient postC(host.port, partnerC.address());
        ASSERT_TRUE(postB.isConnected());
        ASSERT_TRUE(postC.isConnected());
        const auto post = [](RawHttpClient& client, const KvoJson& body) {
            client.send(rawRequest("POST", "/api/pellar/events", "Content-Type: application/json\r\n",
                                   kvoJsonCompact(body)));
        };
        post(postB, fromB);
        QElapsedTimer sincePost;
        sincePost.start();
        kvoPollAppsUntil(1000, [&]() { return sincePost.elapsed() >= 50; });
        post(postC, fromC);
        // Halfway through the first batch the second one has long come in and waits behind it.
        const std::string halfOfB =
            kvoReadText(fromB["events"][kvoQuitBatchEvents / 2]["id"]).toStdString();
        ASSERT_TRUE(kvoPollAppsUntil(60000, [&]() { return kvoQuitBatchTaken(host, halfOfB); }))
            << "the host did not take the first batch";
        // The point of the quit: from there on, evenly further each time.
        const qint64 quitAfterMs = quits > 1 ? 250 * quit / (quits - 1) : 0;
        QElapsedTimer sinceTaken;
        sinceTaken.start();
        kvoPollAppsUntil(5000, [&]() { return sinceTaken.elapsed() >= quitAfterMs; });
        host.app.terminate();
        kvoExpectCleanEnd(host.app, host.output);
    }
}

// Requests sent at the first connection the host takes, while its start-up load is still to come,
// and a quit 0.1 to 0.5 s later: a request answered while the host ends answers from the library
// it read (the whole document, a package of every team, the song, the queued event) and a change
// answered as done is in the state file; otherwise there is no answer or a 503.
TEST(KvoAppQuit, RequestsWaitingForTheStartUpLoadNeverAnswerFromAnUnreadLibrary) {
    const int quits = kvoQuitStarts(4);
    for (int quit = 0; quit < quits; ++quit) {
        SCOPED_TRACE("quit " + std::to_string(quit + 1) + " of " + std::to_string(quits));
        KvoAppProcess host;
        ASSERT_TRUE(host.home.isValid());
        const QString songFile = host.home.filePath(QStringLiteral("song.mp3"));
        const QByteArray song(4096, 'k');
        kvoWriteTestFile(songFile, song);
        kvoWritePlayerModePreferences(host.home);
        kvoWriteTestFile(kvoStateFileIn(host.home), kvoJsonCompact(kvoQuitLargeLibrary(songFile)));
        host.app.setProcessEnvironment(host.environment());
        host.app.setProcessChannelMode(QProcess::MergedChannels);
        host.app.start(QStringLiteral(KVO_APP_PATH), {});
        ASSERT_TRUE(host.app.waitForStarted(30000)) << host.app.errorString().toStdString();

        const std::string segmentName = "Neu " + std::to_string(quit);
        const int volume = 30 + quit;
        const QByteArray json = "Content-Type: application/json\r\n";
        const std::vector<QByteArray> requests = {
            rawRequest("GET", "/api/state"),
            rawRequest("POST", "/api/cmd", json,
                       kvoJsonCompact(KvoJson{{"action", "vol_main"}, {"teamId", "t5"}, {"val", volume}})),
            rawRequest("POST", "/api/cmd", json,
                       kvoJsonCompact(KvoJson{{"action", "update_segment"},
                                              {"teamId", "t5"},
                                              {"index", 0},
                                              {"name", segmentName}})),
            rawRequest("GET", "/api/team_package"),
            rawRequest("GET", "/api/pellar/song?teamId=t0&slot=main"),
            rawRequest("GET", "/api/pellar/events"),
        };
        std::vector<std::unique_ptr<RawHttpClient>> clients;
        clients.push_back(kvoFirstAcceptedConnection(host));
        ASSERT_TRUE(clients.front()) << host.app.readAll().toStdString();
        while (clients.size() < requests.size()) {
            clients.push_back(std::make_unique<RawHttpClient>(host.port));
        }
        for (std::size_t i = 0; i < requests.size(); ++i) {
            clients[i]->send(requests[i]);
        }
        const qint64 quitAfterMs = 100 + (quits > 1 ? 400 * quit / (quits - 1) : 0);
        QElapsedTimer sinceSent;
        sinceSent.start();
        kvoPollAppsUntil(5000, [&]() { return sinceSent.elapsed() >= quitAfterMs; });
        host.app.terminate();
        kvoExpectCleanEnd(host.app, host.output);

        std::vector<std::optional<RawResponse>> answers;
        for (const std::unique_ptr<RawHttpClient>& client : clients) {
            answers.push_back(client->read());
        }
        const auto answered = [&](std::size_t i) { return answers[i] && answers[i]->status != 503; };
        const auto body = [&](std::size_t i) { return answers[i]->body.left(300).toStdString(); };
        if (answered(0)) {
            EXPECT_EQ(answers[0]->status, 200) << body(0);
            EXPECT_EQ(kvoField(AppServer::json(*answers[0]), "teams").size(), 300u) << "an unread library";
        }
        const KvoJson stored = kvoStoredTeam(host.home, "t5");
        if (answered(1)) {
            EXPECT_EQ(answers[1]->status, 200) << body(1);
            EXPECT_EQ(kvoField(stored, "volMain"), volume) << "answered as done, never stored";
        }
        if (answered(2)) {
            EXPECT_EQ(answers[2]->status, 200) << body(2);
            EXPECT_EQ(kvoField(kvoField(stored, "segments")[0], "name"), segmentName)
                << "answered as done, never stored";
        }
        if (answered(3)) {
            EXPECT_EQ(answers[3]->status, 200) << body(3);
            EXPECT_EQ(answers[3]->header("x-korvanto-team-count").toStdString(), "300");
        }
        if (answered(4)) {
            EXPECT_EQ(answers[4]->status, 200) << body(4);
            EXPECT_EQ(answers[4]->body, song);
        }
        if (answered(5)) {
            EXPECT_EQ(answers[5]->status, 200) << body(5);
            EXPECT_EQ(kvoField(AppServer::json(*answers[5]), "events").size(), 1u) << "an unread outbox";
        }
    }
}

// Quits in the first moments of a start, with a library of 300 teams and no request at all: the
// boot's own steps (its look at its own address among them) end with the page.
TEST(KvoAppQuit, QuitInTheFirstMomentsOfAStartEndsCleanly) {
    KvoJson teams = KvoJson::array();
    for (int i = 0; i < 300; ++i) {
        teams.push_back({{"id", "t" + std::to_string(i)}, {"name", "Team " + std::to_string(i)}});
    }
    const QByteArray library = kvoJsonCompact(KvoJson{{"teams", teams}, {"currentId", "t0"}});
    const int quits = kvoQuitStarts(3);
    for (int quit = 0; quit < quits; ++quit) {
        SCOPED_TRACE("quit " + std::to_string(quit + 1) + " of " + std::to_string(quits));
        KvoAppProcess host;
        ASSERT_TRUE(host.home.isValid());
        kvoWritePlayerModePreferences(host.home);
        kvoWriteTestFile(kvoStateFileIn(host.home), library);
        host.app.setProcessEnvironment(host.environment());
        host.app.setProcessChannelMode(QProcess::MergedChannels);
        host.app.start(QStringLiteral(KVO_APP_PATH), {});
        ASSERT_TRUE(host.app.waitForStarted(30000)) << host.app.errorString().toStdString();
        // Every other quit comes as the main view is loaded (the boot asks for its window then),
        // the others from the server's start on (the boot looks at its own address next), evenly
        // further each time over the rest of the boot.
        const QByteArray moment = quit % 2 == 1 ? "Hauptansicht geladen" : "Starte nativen Sarn-Server";
        ASSERT_TRUE(kvoWaitForOutput(host.app, host.output, moment, 60000)) << host.output.toStdString();
        const int laterQuits = (quits + 1) / 2;
        const qint64 quitAfterMs = laterQuits > 1 ? 1200 * (quit / 2) / (laterQuits - 1) : 0;
        QElapsedTimer sinceStart;
        sinceStart.start();
        kvoPollAppsUntil(5000, [&]() { return sinceStart.elapsed() >= quitAfterMs; });
        host.app.terminate();
        kvoExpectCleanEnd(host.app, host.output);
    }
}

// On a real display the intro plays at every start of a player home (it loads the video library
// and, through it, the media libraries of the system); each start of the same home ends cleanly
// when asked to, once it is ready.
TEST(KvoAppQuitOnDisplay, QuitAfterTheIntroOnADisplayEndsCleanly) {
    KvoVirtualDisplay display;
    if (!display.start()) {
        GTEST_SKIP() << "no virtual display (Xvfb) here";
    }
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    kvoWritePlayerModePreferences(home); // intro on by default
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        QProcess app;
        app.setProcessEnvironment(kvoAppEnvironmentOnDisplay(home, display));
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(KVO_APP_PATH), {});
        ASSERT_TRUE(app.waitForStarted(30000)) << app.errorString().toStdString();
        QByteArray output;
        if (!kvoWaitForOutput(app, output, "Korvanto: Intro gestartet", 60000)) {
            app.kill();
            app.waitForFinished(10000);
            ASSERT_FALSE(output.contains("Korvanto ist bereit")) << output.toStdString();
            GTEST_SKIP() << "no intro here (libmpv missing?): " << output.toStdString();
        }
        // The intro ends by its time limit (8.3 s); the rest is room for a sanitizer build.
        ASSERT_TRUE(kvoWaitForOutput(app, output, "Korvanto ist bereit", 90000)) << output.toStdString();
        app.terminate();
        kvoExpectCleanEnd(app, output);
    }
}
