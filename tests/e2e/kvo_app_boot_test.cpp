// Starts the built program headless as a host (player mode stored in its preferences, one team in
// its state file) and waits until its page has booted.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

bool waitForOutput(QProcess& process, QByteArray& seen, const QByteArray& line, int timeoutMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!seen.contains(line)) {
        const int left = timeoutMs - static_cast<int>(elapsed.elapsed());
        if (left <= 0 || process.state() == QProcess::NotRunning) {
            return false;
        }
        process.waitForReadyRead(left);
        seen += process.readAll();
    }
    return true;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(KvoAppBoot, HostBootsWithItsLibraryAndReportsReady) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    writeFile(home.filePath(QStringLiteral("roaming/trelmon/kvo_app/kvo_preferences.json")),
              R"({"mirel.kvo_app_mode":"player"})");
    const QString stateFile = home.filePath(QStringLiteral("local/Korvanto/data/studio_config.json"));
    writeFile(stateFile, R"({"teams":[{"id":"t1","name":"Blau"}],"currentId":"t1"})");

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("APPDATA"), home.filePath(QStringLiteral("roaming")));
    environment.insert(QStringLiteral("LOCALAPPDATA"), home.filePath(QStringLiteral("local")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    environment.insert(QStringLiteral("KVO_LAN_SCAN_HOSTS"), QString());
    // Without the program's own intro the page shows its intro, which ends at once offscreen.
    environment.remove(QStringLiteral("KVO_NATIVE_INTRO_PLAYED"));

    QProcess app;
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QStringLiteral(KVO_APP_PATH), {});
    ASSERT_TRUE(app.waitForStarted(30000)) << app.errorString().toStdString();

    QByteArray output;
    ASSERT_TRUE(waitForOutput(app, output, "Korvanto ist bereit", 60000)) << output.toStdString();
    EXPECT_TRUE(output.contains("Hauptansicht geladen")) << output.toStdString();
    // The build tree has the runtime folder where the program looks first.
    EXPECT_TRUE(output.contains("Runtime erkannt: ")) << output.toStdString();
    EXPECT_TRUE(output.contains("data/mirel_assets/korvanto_runtime")) << output.toStdString();
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("Korvanto: [")) { // the page's log
            EXPECT_FALSE(line.contains("konnte nicht") || line.contains("fehlgeschlagen")) << line.toStdString();
        }
    }
    EXPECT_TRUE(QFile::exists(stateFile));

    app.terminate();
    ASSERT_TRUE(app.waitForFinished(30000));
    output += app.readAll();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << output.toStdString();
}
