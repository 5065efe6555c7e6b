// The account backend's stand-in as a program of its own, for end-to-end runs and screenshots of
// the built program: listens on 127.0.0.1 only, with one user who has a profile, a personal
// workspace and a club, and prints its address and key on one line:
//   KVO_ACCOUNT_MOCK <address> <key>
// Options: --port N (default: any free port), --email, --password. It runs until it is ended.

#include "kvo_account_mock_backend.h"

#include "util/kvo_clock.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1"),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption emailOption(QStringLiteral("email"), QStringLiteral("The user's e-mail"),
                                         QStringLiteral("email"), QStringLiteral("coach@example.test"));
    const QCommandLineOption passwordOption(QStringLiteral("password"), QStringLiteral("The user's password"),
                                            QStringLiteral("password"), QStringLiteral("korvanto-test"));
    parser.addOptions({portOption, emailOption, passwordOption});
    parser.process(application);

    KvoRealClock clock;
    KvoAccountMockBackend backend(clock);
    const QString userId = QStringLiteral("6f1c2d3e-0000-4000-8000-00000000c0ac");
    backend.addUser({userId,
                     parser.value(emailOption),
                     parser.value(passwordOption),
                     KvoJson{{"full_name", "Coach Test"}},
                     {QStringLiteral("email")}});
    backend.setProfile(userId, KvoJson{{"display_name", "Coach Test"}});
    backend.setWorkspaces(
        userId,
        KvoJson::array({
            KvoJson{
                {"workspace_id", "ws-club"}, {"kind", "club"}, {"name", "TSV Korvanto"}, {"role", "owner"}},
            KvoJson{
                {"workspace_id", "ws-own"}, {"kind", "personal"}, {"name", "Mein Konto"}, {"role", "owner"}},
        }));
    backend.setMembers(KvoJson::array({KvoJson{{"workspace_id", "ws-club"},
                                               {"user_id", "6f1c2d3e-0000-4000-8000-0000000000b2"},
                                               {"email", "trainer@example.test"},
                                               {"display_name", "Trainerin"},
                                               {"role", "trainer"}}}));
    if (!backend.start(static_cast<quint16>(parser.value(portOption).toUInt()))) {
        std::fprintf(stderr, "kvo_account_mock: Port nicht verfügbar\n");
        return 1;
    }
    std::printf("KVO_ACCOUNT_MOCK %s %s\n", qPrintable(backend.baseUrl()), KvoAccountMockBackend::apiKey);
    std::fflush(stdout);
    return QCoreApplication::exec();
}
