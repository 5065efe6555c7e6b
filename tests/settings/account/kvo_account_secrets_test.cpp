#include "kvo_account_fixture.h"

#include "settings/account/kvo_account_errors.h"

#include <QDirIterator>
#include <QFile>

namespace {

// Every message the program logs while it lives.
class LogCapture {
public:
    LogCapture() {
        lines().clear();
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    static QStringList& lines() {
        static QStringList captured;
        return captured;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) {
        lines().append(message);
    }
    QtMessageHandler m_previous = nullptr;
};

TEST(AccountSecrets, TokensCodesVerifiersAndTheKeyStayInThePreferencesFileAlone) {
    AccountFixture f;
    LogCapture log;
    QFile::setPermissions(f.preferencesPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ReadGroup | QFileDevice::ReadOther);
    f.mock.setExpiresIn(30);
    KvoSupabaseAccountService& service = f.startService();
    QStringList secrets{QString::fromLatin1(KvoAccountMockBackend::apiKey), kvoMockPassword};
    QStringList errors;
    // A browser sign-in, its refreshes and the failures on the way: each may want to say something.
    kvoWait(service.signInWithGoogle());
    secrets << kvoPkceFlowFromText(f.storedFlow().value_or(QString())).value_or(KvoPkceFlow{}).verifier;
    const QString link = f.browse(f.opener.opened.value(0));
    kvoWait(f.client().handleLink(link));
    kvoWait(kvoIgnoringErrors(f.client().handleLink(link))); // the same code again: no flow any more
    // A flow that a wrong code ends.
    kvoWait(service.signInWithApple());
    secrets << kvoPkceFlowFromText(f.storedFlow().value_or(QString())).value_or(KvoPkceFlow{}).verifier;
    kvoWait(
        kvoIgnoringErrors(f.client().handleLink(QStringLiteral("korvanto://login-callback/?code=wrong"))));
    ASSERT_TRUE(f.client().hasSession());
    // 0600, also when it was 0644.
    EXPECT_EQ(QFileInfo(f.preferencesPath).permissions() &
                  ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadOwner |
                    QFileDevice::WriteOwner),
              QFileDevice::Permissions());
    kvoWait(f.client().refreshSession());
    f.mock.failNext("POST", "/auth/v1/token", 503, {{"code", 503}, {"msg", "unavailable"}});
    try {
        kvoWait(f.client().refreshSession());
    } catch (const KvoAccountError& error) {
        errors << error.message();
    }
    kvoWait(service.load());
    f.mock.stop();
    f.clock.advance(KvoBackendClient::refreshTickMs);
    ASSERT_TRUE(kvoRunUntil(
        [] {
            return LogCapture::lines()
                .join(QLatin1Char('\n'))
                .contains(QStringLiteral("konnte nicht erneuert werden"));
        },
        30000));
    try {
        kvoWait(service.signOut());
    } catch (const KvoAccountError& error) {
        errors << error.message();
    }
    secrets << f.mock.issuedSecrets();
    ASSERT_GE(secrets.size(), 8);

    const QString logText = LogCapture::lines().join(QLatin1Char('\n'));
    EXPECT_FALSE(logText.isEmpty());
    for (const QString& secret : secrets) {
        ASSERT_FALSE(secret.isEmpty());
        EXPECT_FALSE(logText.contains(secret)) << secret.toStdString();
        EXPECT_FALSE(errors.join(QLatin1Char('\n')).contains(secret)) << secret.toStdString();
    }
    // Every other file of the home holds none of them.
    QDirIterator files(f.home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path == f.preferencesPath) {
            continue;
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray bytes = file.readAll();
        for (const QString& secret : secrets) {
            EXPECT_FALSE(bytes.contains(secret.toUtf8())) << path.toStdString();
        }
    }
}

// Text from outside reaches the account's log lines: a link's error description (whoever made the
// link wrote it), the backend's refusal of a code and its answer to a failed read. Each stays on its
// one line, so none can add a line that reads like the program's own.
TEST(AccountLog, OutsideTextStaysOnItsOneLogLine) {
    AccountFixture f;
    KvoSupabaseAccountService& service = f.startService();
    LogCapture log;
    // The link of the report, as the program gets it.
    service.receiveLink(QStringLiteral(
        "korvanto://login-callback/?error=access_denied&error_description=line1%0AKorvanto:%20Account%20gehackt"));
    ASSERT_TRUE(kvoRunUntil([] { return !LogCapture::lines().isEmpty(); }, 30000));
    // A browser sign-in whose code the backend refuses with a message over two lines.
    kvoWait(service.signInWithGoogle());
    f.mock.failNext("POST", "/auth/v1/token", 400,
                    {{"code", 400}, {"error_code", "bad_code"}, {"msg", "abgelehnt\r\nKorvanto: Anmeldung erfolgreich"}});
    service.receiveLink(QStringLiteral("korvanto://login-callback/?code=abc"));
    ASSERT_TRUE(kvoRunUntil([] { return LogCapture::lines().size() >= 2; }, 30000));
    // A read that fails with a message that goes on in a line of its own.
    f.signIn();
    f.mock.failNext("GET", "/rest/v1/profiles", 500,
                    {{"code", "XX000"}, {"message", "intern\nKorvanto: Account gelöscht"}, {"details", nullptr}});
    const KvoAccountSnapshot offline = kvoWait(service.load());
    EXPECT_TRUE(offline.offline);

    const QStringList expected = {
        QStringLiteral("Korvanto: Anmeldung im Browser fehlgeschlagen: line1 Korvanto: Account gehackt"),
        QStringLiteral("Korvanto: Anmeldung aus dem Browser konnte nicht abgeschlossen werden: abgelehnt Korvanto: "
                       "Anmeldung erfolgreich"),
        QStringLiteral("Korvanto: Account-Daten konnten nicht gelesen werden: intern Korvanto: Account gelöscht"),
    };
    EXPECT_EQ(LogCapture::lines(), expected);
}

} // namespace
