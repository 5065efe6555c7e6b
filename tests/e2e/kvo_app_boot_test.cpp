// Starts the built program headless as a host (player mode stored in its preferences, one team in
// its state file) and waits until its page has booted.
#include "kvo_app_process.h"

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
