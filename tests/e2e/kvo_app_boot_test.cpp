// Starts the built program headless as a host (player mode stored in its preferences, teams in its
// state file): its page boots, and what it answers while it boots comes from the loaded library.
#include "kvo_app_process.h"
#include "util/kvo_lenient.h"

TEST(KvoAppBoot, HostBootsWithItsLibraryAndReportsReady) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    kvoWritePlayerModePreferences(home);
    const QString stateFile = kvoStateFileIn(home);
    kvoWriteTestFile(stateFile, R"({"teams":[{"id":"t1","name":"Blau"}],"currentId":"t1"})");

    // The program sets KVO_NATIVE_INTRO_PLAYED itself (no intro window offscreen), so the page skips
    // its own intro; that one is tested on the page.
    QProcessEnvironment environment = kvoAppEnvironment(home, kvoFreeLoopbackPort());
    environment.remove(QStringLiteral("KVO_NATIVE_INTRO_PLAYED"));

    QProcess app;
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QStringLiteral(KVO_APP_PATH), {});
    ASSERT_TRUE(app.waitForStarted(30000)) << app.errorString().toStdString();

    QByteArray output;
    ASSERT_TRUE(kvoWaitForOutput(app, output, "Korvanto ist bereit", 60000)) << output.toStdString();
    EXPECT_TRUE(output.contains("Hauptansicht geladen")) << output.toStdString();
    // The build tree has the runtime folder where the program looks first.
    EXPECT_TRUE(output.contains("Runtime erkannt: ")) << output.toStdString();
    EXPECT_TRUE(output.contains("data/mirel_assets/korvanto_runtime")) << output.toStdString();
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("Korvanto: [")) { // the page's log
            EXPECT_FALSE(line.contains("konnte nicht") || line.contains("fehlgeschlagen"))
                << line.toStdString();
        }
    }
    EXPECT_TRUE(QFile::exists(stateFile));

    app.terminate();
    ASSERT_TRUE(app.waitForFinished(30000));
    output += app.readAll();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << output.toStdString();
}

// A remote or a peer that asks while the host starts: the first answer of the state document lists
// the whole library and the first team package holds it, however early they are asked, start after
// start. Each start asks as soon as the server takes a connection and is killed once both answers
// are in. A start of the sanitizer build costs seconds, so CI makes 2 (KVO_EARLY_ASK_STARTS=20 for
// a thorough run); HostServerWithFakeHost.RequestsOnTheLibraryWaitForItsStartUpLoad checks the
// wait itself without a program.
TEST(KvoAppBoot, RequestsInTheFirstMillisecondsAnswerFromTheLoadedLibrary) {
    constexpr int teamCount = 40;
    KvoJson teams = KvoJson::array();
    for (int i = 0; i < teamCount; ++i) {
        teams.push_back({{"id", "t" + std::to_string(i)}, {"name", "Team " + std::to_string(i)}});
    }
    const QByteArray library = kvoJsonCompact(KvoJson{{"teams", teams}, {"currentId", "t7"}});
    const int starts = qEnvironmentVariableIsSet("KVO_EARLY_ASK_STARTS")
                           ? qEnvironmentVariableIntValue("KVO_EARLY_ASK_STARTS")
                           : 2;
    for (int start = 0; start < starts; ++start) {
        SCOPED_TRACE("start " + std::to_string(start + 1));
        KvoAppProcess host;
        ASSERT_TRUE(host.home.isValid());
        kvoWritePlayerModePreferences(host.home);
        kvoWriteTestFile(kvoStateFileIn(host.home), library);
        host.app.setProcessEnvironment(host.environment());
        host.app.setProcessChannelMode(QProcess::MergedChannels);
        host.app.start(QStringLiteral(KVO_APP_PATH), {});
        ASSERT_TRUE(host.app.waitForStarted(30000)) << host.app.errorString().toStdString();

        // The first connection the server takes, asked at once for both. A connection is tried
        // every 2 ms, so the request comes within milliseconds of the server's start.
        std::unique_ptr<RawHttpClient> state;
        QElapsedTimer waited;
        waited.start();
        while (host.running() && waited.elapsed() < 60000) {
            auto client = std::make_unique<RawHttpClient>(host.port);
            if (client->isConnected()) {
                state = std::move(client);
                break;
            }
            QEventLoop turn;
            QTimer::singleShot(2, &turn, &QEventLoop::quit);
            turn.exec();
        }
        ASSERT_TRUE(state) << host.app.readAll().toStdString();
        RawHttpClient package(host.port);
        state->send(rawRequest("GET", "/api/state"));
        package.send(rawRequest("GET", "/api/team_package"));

        const std::optional<RawResponse> document = state->read();
        ASSERT_TRUE(document);
        EXPECT_EQ(document->status, 200);
        const KvoJsonResult parsed = kvoParseJson(document->body);
        ASSERT_TRUE(parsed.ok()) << document->body.left(300).toStdString();
        EXPECT_EQ(kvoField(*parsed.value, "teams").size(), std::size_t{teamCount});
        EXPECT_EQ(kvoField(*parsed.value, "currentId"), "t7");
        const std::optional<RawResponse> zip = package.read();
        ASSERT_TRUE(zip);
        EXPECT_EQ(zip->status, 200) << zip->body.left(300).toStdString();
        EXPECT_EQ(zip->header("x-korvanto-team-count"), QByteArray::number(teamCount));
        EXPECT_TRUE(host.killHost());
    }
}
