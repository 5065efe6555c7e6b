// Starts the built program headless, waits until its root view is up and ends it cleanly.
#include "kvo_app_environment.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Runs the program as a child process on a temporary home, gathers its output in one buffer, and
// uses that buffer first to see the main view come up and then, after a terminate, to confirm an
// orderly end.
TEST(KvoAppSmoke, StartsHeadlessShowsRootViewAndQuitsOnTerm) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("APPDATA"), home.filePath(QStringLiteral("roaming")));
    environment.insert(QStringLiteral("LOCALAPPDATA"), home.filePath(QStringLiteral("local")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    environment.insert(QStringLiteral("KVO_LAN_SCAN_HOSTS"), QString());
    environment.insert(QStringLiteral("KVO_NATIVE_INTRO_PLAYED"), QStringLiteral("1"));

    QProcess app;
    app.setProcessEnvironment(environment);
    // Both output streams end up in the one buffer, so the text checks see a message whichever
    // stream it was written to.
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QStringLiteral(KVO_APP_PATH), {});
    ASSERT_TRUE(app.waitForStarted(30000)) << app.errorString().toStdString();

    QByteArray output;
    ASSERT_TRUE(kvoWaitForOutput(app, output, "Hauptansicht geladen", 60000)) << output.toStdString();
    EXPECT_FALSE(output.contains("konnte nicht geladen werden")) << output.toStdString();

    app.terminate();
    ASSERT_TRUE(app.waitForFinished(30000));
    // Lines printed between the wait and the exit are still unread here; the check for the closing
    // message needs them.
    output += app.readAll();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("beendet")) << output.toStdString();
}
