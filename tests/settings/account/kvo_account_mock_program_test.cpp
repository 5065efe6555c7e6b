#include "kvo_account_fixture.h"

#include <QCoreApplication>
#include <QProcess>

namespace {

// The stand-in as a program (for end-to-end runs and screenshots): it says where it listens, and a
// client signs in there and reads the account it was started with.
TEST(AccountMockProgram, ServesTheAccountItWasStartedWith) {
    QProcess mock;
    mock.setProcessChannelMode(QProcess::SeparateChannels);
    mock.start(QCoreApplication::applicationDirPath() + QStringLiteral("/kvo_account_mock"),
               {QStringLiteral("--email"), QStringLiteral("program@example.test")});
    ASSERT_TRUE(mock.waitForStarted(30000)) << mock.errorString().toStdString();
    QByteArray line;
    // Output can arrive in pieces, so it is collected up to a line break. A process that ends
    // early stops the wait too, and the word count below then fails without the full minute
    // passing.
    ASSERT_TRUE(kvoRunUntil(
        [&] {
            line += mock.readAllStandardOutput();
            return line.contains('\n') || mock.state() == QProcess::NotRunning;
        },
        60000));
    const QList<QByteArray> words = line.trimmed().split(' ');
    ASSERT_EQ(words.size(), 3) << line.toStdString();
    EXPECT_EQ(words[0], QByteArray("KVO_ACCOUNT_MOCK"));
    EXPECT_TRUE(words[1].startsWith("http://127.0.0.1:"));

    AccountFixture f;
    f.preferences->setString(QString::fromLatin1(kvoAccountBackendUrlKey), QString::fromLatin1(words[1]));
    f.preferences->setString(QString::fromLatin1(kvoAccountBackendKeyKey), QString::fromLatin1(words[2]));
    KvoSupabaseAccountService& service = f.startService();
    kvoWait(service.signIn(QStringLiteral("program@example.test"), QStringLiteral("korvanto-test")));
    const KvoAccountSnapshot snapshot = kvoWait(service.load());
    EXPECT_EQ(snapshot.state, KvoAccountState::signedIn);
    EXPECT_FALSE(snapshot.offline);
    EXPECT_EQ(snapshot.displayName, QStringLiteral("Coach Test"));
    ASSERT_EQ(snapshot.workspaces.size(), 3);
    EXPECT_EQ(snapshot.workspaces[0].name, QStringLiteral("Cheer Academy Nord"));
    EXPECT_EQ(snapshot.workspaces[0].role, QStringLiteral("trainer"));
    EXPECT_EQ(snapshot.workspaces[0].members.size(), 2);
    EXPECT_EQ(snapshot.workspaces[1].members.size(), 3);
    // The service goes first, while its backend still runs.
    f.service.reset();
    mock.kill();
    mock.waitForFinished(30000);
}

} // namespace
