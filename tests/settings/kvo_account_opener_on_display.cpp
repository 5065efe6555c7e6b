// The account's browser sign-in with the desktop's own opener, as a person meets it: on an X display
// of its own (Xvfb), the service asks the desktop to open the backend's sign-in page; a stand-in
// for the browser (an xdg-open first in PATH) follows that page to the program's callback and
// starts the built program with it, which completes the sign-in at the backend's stand-in. Nothing
// of the opener is faked in the program under test.
#include "kvo_account_mock_backend.h"
#include "kvo_leftover_programs.h"
#include "kvo_task_wait.h"
#include "kvo_xvfb.h"

#include "settings/account/kvo_account_config.h"
#include "settings/account/kvo_account_service.h"
#include "settings/account/kvo_url_opener.h"
#include "store/kvo_preferences.h"
#include "util/kvo_clock.h"
#include "util/kvo_http_client.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/types.h>
#include <sys/wait.h>

namespace {

QByteArray openerFileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The browser: fetches the page, follows nothing, and hands the page's Location to the program the
// way a desktop starts the handler of korvanto:// links. It notes the program's process id.
void writeBrowserStandIn(const QString& folder) {
    const QString path = folder + QStringLiteral("/xdg-open");
    QFile script(path);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n"
                 "echo \"$1\" >> \"$KVO_OPENER_HOME/opened.txt\"\n"
                 "location=$(curl -s -o /dev/null --max-time 60 -w '%{redirect_url}' \"$1\")\n"
                 "echo $$ > \"$KVO_OPENER_HOME/app.pid\"\n"
                 "exec \"$KVO_OPENER_APP\" \"$location\" >> \"$KVO_OPENER_HOME/app.log\" 2>&1\n");
    script.close();
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(AccountOpenerOnDisplay, TheDesktopOpensTheSignInAndTheProgramCompletesIt) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString bin = home.filePath(QStringLiteral("bin"));
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(bin);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    writeBrowserStandIn(bin);
    // What the program started by the stand-in finds: this home, loopback only, a port of its own.
    qputenv("PATH", (bin + QLatin1Char(':')).toUtf8() + qgetenv("PATH"));
    qputenv("KVO_OPENER_HOME", home.path().toUtf8());
    qputenv("KVO_OPENER_APP", KVO_APP_PATH);
    qputenv("APPDATA", home.filePath(QStringLiteral("roaming")).toUtf8());
    qputenv("LOCALAPPDATA", home.filePath(QStringLiteral("local")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    qputenv("KVO_SERVER_BIND", "127.0.0.1");
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    qputenv("KVO_SERVER_PORT", QByteArray::number(probe.serverPort()));
    probe.close();
    qputenv("KVO_NATIVE_INTRO_PLAYED", "1");

    KvoRealClock clock;
    KvoAccountMockBackend mock(clock);
    mock.addUser({QStringLiteral("opener-user"),
                  QStringLiteral("opener@example.test"),
                  QStringLiteral("pw-opener-1"),
                  KvoJson::object(),
                  {QStringLiteral("email")}});
    mock.setProfile(QStringLiteral("opener-user"), KvoJson{{"display_name", "Opener"}});
    ASSERT_TRUE(mock.start());

    const QString preferencesPath =
        home.filePath(QStringLiteral("roaming/trelmon/kvo_app/kvo_preferences.json"));
    QDir().mkpath(QFileInfo(preferencesPath).absolutePath());
    {
        KvoPreferences preferences(preferencesPath);
        preferences.setString(QStringLiteral("kvo_app_mode"), QStringLiteral("player"));
        preferences.setBool(QStringLiteral("kvo_startup_intro_enabled"), false);
        preferences.setString(QString::fromLatin1(kvoAccountBackendUrlKey), mock.baseUrl());
        preferences.setString(QString::fromLatin1(kvoAccountBackendKeyKey),
                              QString::fromLatin1(KvoAccountMockBackend::apiKey));
        KvoHttpClient http(clock);
        KvoDesktopUrlOpener opener;
        std::unique_ptr<KvoAccountService> service =
            kvoCreateAccountService(kvoReadAccountConfig(preferences, {}), preferences, http, clock, opener);
        ASSERT_TRUE(service->isAvailable());
        const KvoAccountActionResult result = kvoWait(service->signInWithGoogle());
        EXPECT_EQ(result.message, QStringLiteral("Google-Anmeldung wurde im Browser geöffnet."));
        // The program takes over the file from here: this store writes nothing more.
    }
    const bool signedIn =
        kvoRunUntil([&] { return openerFileText(preferencesPath).contains("kvo_account_session"); }, 120000);
    const QByteArray pid = openerFileText(home.filePath(QStringLiteral("app.pid"))).trimmed();
    const QByteArray log = openerFileText(home.filePath(QStringLiteral("app.log")));
    if (!pid.isEmpty()) {
        // The program the stand-in started, by its id.
        ::kill(static_cast<pid_t>(pid.toLongLong()), SIGTERM);
        // Its parent went long ago: this process adopted it, and collects it once it has ended.
        kvoRunUntil([&] { return ::waitpid(static_cast<pid_t>(pid.toLongLong()), nullptr, WNOHANG) != 0; }, 30000);
    }
    EXPECT_TRUE(openerFileText(home.filePath(QStringLiteral("opened.txt")))
                    .startsWith(mock.baseUrl().toUtf8() + "/auth/v1/authorize?provider=google"))
        << "the desktop's opener was asked";
    ASSERT_TRUE(signedIn) << log.toStdString();
    EXPECT_EQ(mock.requestsTo("/auth/v1/token").size(), 1);
    EXPECT_FALSE(openerFileText(preferencesPath).contains("kvo_account_pkce_flow"));
    for (const QString& secret : mock.issuedSecrets()) {
        EXPECT_FALSE(log.contains(secret.toUtf8())) << secret.toStdString();
    }
}

} // namespace

// Its own main: the display must exist before the application object.
int main(int argc, char** argv) {
    KvoXvfb xvfb;
    const std::string display = xvfb.start();
    if (display.empty()) {
        std::printf("Account opener check: Xvfb could not start\n");
        return 1;
    }
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("KVO_LAN_SCAN_HOSTS", "", 1);
    kvoUseNoSessionBus();
    ::testing::InitGoogleTest(&argc, argv);
    kvoWatchLeftoverPrograms();
    QGuiApplication application(argc, argv);
    std::printf("Account opener check on Xvfb %s\n", display.c_str());
    std::fflush(stdout);
    return RUN_ALL_TESTS();
}
