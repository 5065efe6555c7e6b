// The built program with the account backend's stand-in: a browser sign-in that returns through a
// later start of the program (the hand-over of its link), with the session then only in the
// preferences file (mode 0600) and nowhere in the log or the home's other files; a start with
// the backend gone, which is not held up by it; a quit with the account page open, and one while
// an account call is under way.
#include "kvo_account_mock_backend.h"
#include "kvo_app_process.h"
#include "kvo_input_driver_client.h"
#include "kvo_task_wait.h"

#include "util/kvo_clock.h"
#include "util/kvo_http_client.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace {

const QString kvoE2eUserId = QStringLiteral("e2e-user-1");
const QString kvoE2eVerifier = QStringLiteral("e2eVerifier0123456789abcdefghijklmnopqrstuvwxyzAB");

QString challengeOf(const QString& verifier) {
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray preferencesFileText(const QTemporaryDir& home) {
    QFile file(kvoPreferencesFileIn(home));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The preferences a user has after choosing player mode and starting a browser sign-in: the
// backend's address and key, and the flow waiting for its callback. Readable by all, as an older
// file may be.
void writeAccountPreferences(const QTemporaryDir& home, const QString& backend) {
    KvoJson preferences = KvoJson::object();
    preferences["mirel.kvo_app_mode"] = "player";
    preferences["mirel.kvo_account_backend_url"] = kvoToUtf8(backend);
    preferences["mirel.kvo_account_backend_key"] = KvoAccountMockBackend::apiKey;
    preferences["mirel.kvo_account_pkce_flow"] = kvoToUtf8(
        QString::fromUtf8(kvoJsonCompact({{"verifier", kvoToUtf8(kvoE2eVerifier)}, {"kind", "signin"}})));
    kvoWriteTestFile(kvoPreferencesFileIn(home), kvoJsonCompact(preferences));
    QFile::setPermissions(kvoPreferencesFileIn(home), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                          QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

// The stand-in with the one user of these runs, who has a profile.
bool startE2eBackend(KvoAccountMockBackend& mock) {
    mock.addUser({kvoE2eUserId,
                  QStringLiteral("e2e@example.test"),
                  QStringLiteral("e2e-password-1"),
                  KvoJson::object(),
                  {QStringLiteral("email")}});
    mock.setProfile(kvoE2eUserId, KvoJson{{"display_name", "E2E"}});
    return mock.start();
}

// A player who signed in before the start: the session the backend's password grant gave, as the
// program keeps it, running out in `expiresIn` seconds.
void writeSignedInPreferences(KvoAccountMockBackend& mock, const QTemporaryDir& home, int expiresIn) {
    KvoRealClock clock;
    KvoHttpClient http(clock);
    KvoHttpRequest grant;
    grant.method = "POST";
    grant.url = QUrl(mock.baseUrl() + QStringLiteral("/auth/v1/token?grant_type=password"));
    grant.headers = {{"apikey", KvoAccountMockBackend::apiKey}, {"Content-Type", "application/json"}};
    grant.body = R"({"email":"e2e@example.test","password":"e2e-password-1"})";
    const KvoHttpResponse granted = kvoWait(http.send(grant));
    ASSERT_EQ(granted.status, 200) << granted.body.toStdString();
    KvoJson session = *kvoParseJson(granted.body).value;
    session["expires_at"] = QDateTime::currentSecsSinceEpoch() + expiresIn;

    KvoJson preferences = KvoJson::object();
    preferences["mirel.kvo_app_mode"] = "player";
    preferences["mirel.kvo_account_backend_url"] = kvoToUtf8(mock.baseUrl());
    preferences["mirel.kvo_account_backend_key"] = KvoAccountMockBackend::apiKey;
    preferences["mirel.kvo_account_session"] = kvoJsonCompact(session).toStdString();
    kvoWriteTestFile(kvoPreferencesFileIn(home), kvoJsonCompact(preferences));
}

} // namespace

TEST(KvoAppAccount, ABrowserSignInReturnsThroughALaterStartAndKeepsItsSecretsInThePreferences) {
    KvoRealClock clock;
    KvoAccountMockBackend mock(clock);
    ASSERT_TRUE(startE2eBackend(mock));

    KvoAppProcess app;
    writeAccountPreferences(app.home, mock.baseUrl());
    QString why;
    ASSERT_TRUE(app.startHost(&why)) << why.toStdString();

    // The browser: the backend's authorize page sends it on to the program's callback.
    KvoHttpClient http(clock);
    KvoHttpRequest authorize;
    authorize.url =
        QUrl(mock.baseUrl() + QStringLiteral("/auth/v1/authorize?provider=google&redirect_to=") +
             QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("korvanto://login-callback/"))) +
             QStringLiteral("&code_challenge=") + challengeOf(kvoE2eVerifier) +
             QStringLiteral("&code_challenge_method=s256"));
    const KvoHttpResponse redirected = kvoWait(http.send(authorize));
    ASSERT_EQ(redirected.status, 302);
    const QString link = QString::fromUtf8(redirected.header("location"));
    ASSERT_TRUE(link.startsWith(QStringLiteral("korvanto://login-callback/?code="))) << link.toStdString();

    // The browser starts the program with the link; that start hands it over and ends.
    QProcess later;
    later.setProcessEnvironment(app.environment());
    later.setProcessChannelMode(QProcess::MergedChannels);
    later.start(QStringLiteral(KVO_APP_PATH), {link});
    ASSERT_TRUE(later.waitForStarted(30000));
    ASSERT_TRUE(kvoPollAppsUntil(60000, [&] { return later.state() == QProcess::NotRunning; }));
    const QByteArray laterOutput = later.readAll();
    EXPECT_EQ(later.exitCode(), 0) << laterOutput.toStdString();

    ASSERT_TRUE(kvoPollAppsUntil(60000, [&] {
        app.output += app.app.readAll();
        return preferencesFileText(app.home).contains("kvo_account_session");
    })) << app.output.toStdString();
    EXPECT_EQ(mock.requestsTo("/auth/v1/token").size(), 1);
    const QByteArray stored = preferencesFileText(app.home);
    EXPECT_FALSE(stored.contains("kvo_account_pkce_flow")) << "the flow is done";
    EXPECT_EQ(QFileInfo(kvoPreferencesFileIn(app.home)).permissions() &
                  ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadOwner |
                    QFileDevice::WriteOwner),
              QFileDevice::Permissions());

    // A restart with the backend gone: ready as usual, still signed in.
    ASSERT_TRUE(app.stopHost());
    mock.stop();
    ASSERT_TRUE(app.startHost(&why)) << why.toStdString();
    ASSERT_TRUE(app.stopHost());
    EXPECT_TRUE(preferencesFileText(app.home).contains("kvo_account_session"));

    QStringList secrets = mock.issuedSecrets();
    secrets << kvoE2eVerifier << QString::fromLatin1(KvoAccountMockBackend::apiKey);
    ASSERT_GE(secrets.size(), 4);
    const QByteArray everything = app.output + laterOutput;
    for (const QString& secret : secrets) {
        EXPECT_FALSE(everything.contains(secret.toUtf8())) << secret.toStdString();
    }
    QDirIterator files(app.home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int checked = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        if (path == kvoPreferencesFileIn(app.home)) {
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            continue; // sockets and the like
        }
        ++checked;
        const QByteArray bytes = file.readAll();
        for (const QString& secret : secrets) {
            EXPECT_FALSE(bytes.contains(secret.toUtf8())) << path.toStdString();
        }
    }
    EXPECT_GT(checked, 0) << "the program wrote its state file and backups";
}

// Quitting (SIGTERM) with the account page open, signed in: the page goes with the window, and the
// pill that opened it hears of that; nothing new starts then (no read of the account that would
// never end), so the program ends in order, with nothing left behind (the sanitizer build reports
// any leak at its end).
TEST(KvoAppAccount, QuittingWithTheAccountPageOpenStartsNothingMore) {
    KvoRealClock clock;
    KvoAccountMockBackend mock(clock);
    ASSERT_TRUE(startE2eBackend(mock));
    KvoAppProcess app;
    ASSERT_NO_FATAL_FAILURE(writeSignedInPreferences(mock, app.home, 3600));
    app.inputSocket = app.home.filePath(QStringLiteral("input.sock"));
    app.screen = QSize(1920, 1080);
    QString why;
    ASSERT_TRUE(app.startHost(&why)) << why.toStdString();
    KvoInputDriverClient driver;
    ASSERT_TRUE(driver.connectTo(app.inputSocket, 60000)) << app.output.toStdString();
    const auto shown = [&driver](const char* name) {
        const QJsonObject found = driver.find(QString::fromLatin1(name));
        return KvoInputDriverClient::ok(found) && found.value(QStringLiteral("visible")).toBool();
    };
    ASSERT_TRUE(kvoPollAppsUntil(60000, [&] {
        return driver.read(QStringLiteral("accountStatusPill"), QStringLiteral("shownLabel")) ==
               QJsonValue(QStringLiteral("Angemeldet: E2E"));
    })) << app.output.toStdString();
    // The boot card lies over the page until the start is done.
    ASSERT_TRUE(kvoPollAppsUntil(60000, [&] {
        return driver.read(QStringLiteral("bootOverlay"), QStringLiteral("visible")) == QJsonValue(false);
    }));
    const QJsonObject tapped = driver.tap(QStringLiteral("accountStatusPill"));
    ASSERT_TRUE(KvoInputDriverClient::ok(tapped)) << QJsonDocument(tapped).toJson().toStdString();
    ASSERT_TRUE(kvoPollAppsUntil(60000, [&] { return shown("account-signed-in-view"); }))
        << app.output.toStdString();

    ASSERT_TRUE(app.stopHost());
    EXPECT_EQ(app.app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.app.exitCode(), 0) << app.output.toStdString();
    EXPECT_FALSE(app.output.contains("LeakSanitizer")) << app.output.toStdString();
    EXPECT_TRUE(app.output.contains("Korvanto: beendet"));
}

// Quitting (SIGTERM) while an account call is under way (the backend has not answered yet): the
// program ends its running calls, the pill's read of the account and the service's own session
// refresh among them, and ends in order with 0 and nothing left behind.
TEST(KvoAppAccount, QuittingWhileAnAccountCallRunsEndsItInOrder) {
    struct Case {
        const char* name;
        int expiresIn;     // the stored session's time left, in seconds
        QByteArray waiting; // the call the backend holds when the program is asked to end
    };
    const Case cases[] = {
        {"a read of the account", 3600, "/rest/v1/profiles"},
        {"a refresh of the session", 30, "/auth/v1/token"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KvoRealClock clock;
        KvoAccountMockBackend mock(clock);
        ASSERT_TRUE(startE2eBackend(mock));
        KvoAppProcess app;
        ASSERT_NO_FATAL_FAILURE(writeSignedInPreferences(mock, app.home, c.expiresIn));
        mock.clearLog();
        mock.hold();
        QString why;
        ASSERT_TRUE(app.startHost(&why)) << why.toStdString();
        ASSERT_TRUE(kvoPollAppsUntil(60000, [&] { return !mock.requestsTo(c.waiting).isEmpty(); }))
            << app.output.toStdString();

        ASSERT_TRUE(app.stopHost());
        // The stand-in's held answers go out (to nobody) before it goes.
        mock.release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        EXPECT_EQ(app.app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.app.exitCode(), 0) << app.output.toStdString();
        EXPECT_FALSE(app.output.contains("LeakSanitizer")) << app.output.toStdString();
        EXPECT_TRUE(app.output.contains("Korvanto: beendet")) << app.output.toStdString();
    }
}
