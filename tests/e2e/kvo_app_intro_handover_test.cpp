// The program's own intro under a virtual display: a link handed over by a later start while the
// intro shows is taken at once and kept for the application; on a display without a session bus
// the program starts no bus of its own, and the intro ends in its time.
#include "kvo_app_process.h"
#include "kvo_virtual_display.h"


TEST(KvoAppIntroHandOver, LinkHandedOverWhileTheIntroShowsIsKept) {
    KvoVirtualDisplay display;
    if (!display.start()) {
        GTEST_SKIP() << "no virtual display (Xvfb) here";
    }
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    kvoWritePlayerModePreferences(home); // intro on by default
    const QProcessEnvironment environment = kvoAppEnvironmentOnDisplay(home, display);

    QProcess first;
    first.setProcessEnvironment(environment);
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(QStringLiteral(KVO_APP_PATH), {});
    ASSERT_TRUE(first.waitForStarted(30000));
    QByteArray output;
    if (!kvoWaitForOutput(first, output, "Korvanto: Intro gestartet", 30000)) {
        first.kill();
        first.waitForFinished(10000);
        ASSERT_FALSE(output.contains("Korvanto ist bereit")) << output.toStdString();
        GTEST_SKIP() << "no intro here (libmpv missing?): " << output.toStdString();
    }

    QProcess second;
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QStringLiteral(KVO_APP_PATH), {QStringLiteral("korvanto://login-callback/?code=geheim")});
    // A sanitizer build on a busy machine takes seconds to load the program before it hands over.
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();

    ASSERT_TRUE(kvoWaitForOutput(first, output, "Korvanto: Intro beendet", 30000)) << output.toStdString();
    const qsizetype linkAt = output.indexOf("Link empfangen: korvanto://login-callback/\n");
    ASSERT_GE(linkAt, 0) << output.toStdString();
    EXPECT_LT(linkAt, output.indexOf("Korvanto: Intro beendet")) << "taken while the intro showed";
    EXPECT_FALSE(output.contains("geheim"));
    ASSERT_TRUE(kvoWaitForOutput(first, output, "Korvanto ist bereit", 60000)) << output.toStdString();

    first.terminate();
    EXPECT_TRUE(first.waitForFinished(30000));
}

// A desktop without a session bus (none given, none in the runtime folder): the bus library would
// start one itself through dbus-launch, a fork of the program while the intro's window waits for
// it. The program starts none (the stand-in on the search path notes every start), its intro
// ends by its time limit and the application gets ready.
TEST(KvoAppIntroHandOver, WithoutASessionBusTheProgramStartsNoneAndTheIntroEnds) {
    KvoVirtualDisplay display;
    if (!display.start()) {
        GTEST_SKIP() << "no virtual display (Xvfb) here";
    }
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    kvoWritePlayerModePreferences(home); // intro on by default
    const QString bin = home.filePath(QStringLiteral("bin"));
    const QString started = home.filePath(QStringLiteral("dbus-launch-started"));
    kvoWriteTestFile(bin + QStringLiteral("/dbus-launch"),
                     "#!/bin/sh\necho \"$@\" >> \"" + started.toUtf8() + "\"\nexit 1\n");
    QFile::setPermissions(bin + QStringLiteral("/dbus-launch"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = kvoAppEnvironmentOnDisplay(home, display);
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));

    QProcess app;
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QStringLiteral(KVO_APP_PATH), {});
    ASSERT_TRUE(app.waitForStarted(30000));
    QByteArray output;
    if (!kvoWaitForOutput(app, output, "Korvanto: Intro gestartet", 30000)) {
        app.kill();
        app.waitForFinished(10000);
        ASSERT_FALSE(output.contains("Korvanto ist bereit")) << output.toStdString();
        GTEST_SKIP() << "no intro here (libmpv missing?): " << output.toStdString();
    }
    // The limit is 8.3 s; the rest is room for a sanitizer build on a busy machine.
    EXPECT_TRUE(kvoWaitForOutput(app, output, "Korvanto: Intro beendet", 30000)) << output.toStdString();
    EXPECT_TRUE(kvoWaitForOutput(app, output, "Korvanto ist bereit", 60000)) << output.toStdString();
    app.terminate();
    EXPECT_TRUE(app.waitForFinished(30000));
    EXPECT_FALSE(QFile::exists(started)) << "dbus-launch was started";
}
