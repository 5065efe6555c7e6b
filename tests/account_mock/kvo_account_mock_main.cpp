// The account backend's stand-in as a program of its own, for end-to-end runs and screenshots of
// the built program: listens on 127.0.0.1 only, with one user who has a profile, a personal
// workspace and two clubs (owner of one, trainer in the other) with their members, and a few more
// registered people, and prints its address and key on one line:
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
    // The people of the clubs; helfer@example.test has an account but no club yet.
    struct Person {
        const char* id;
        const char* email;
        const char* name;
    };
    const Person people[] = {
        {"6f1c2d3e-0000-4000-8000-0000000000b2", "trainer@example.test", "Trainerin"},
        {"6f1c2d3e-0000-4000-8000-0000000000b3", "mara@example.test", "Mara Admin"},
        {"6f1c2d3e-0000-4000-8000-0000000000b4", "nora@example.test", "Nora Nord"},
        {"6f1c2d3e-0000-4000-8000-0000000000b5", "helfer@example.test", "Helfer"},
    };
    for (const Person& person : people) {
        backend.addUser({QString::fromLatin1(person.id), QString::fromLatin1(person.email),
                         QStringLiteral("korvanto-member"), KvoJson::object(), {QStringLiteral("email")}});
        backend.setProfile(QString::fromLatin1(person.id), KvoJson{{"display_name", person.name}});
    }
    // Two clubs: one the user owns (with an admin, so its two management accounts are taken) and
    // one where the user is a trainer.
    backend.setWorkspaces(
        userId,
        KvoJson::array({
            KvoJson{{"workspace_id", "ws-nord"}, {"kind", "club"}, {"name", "Cheer Academy Nord"}, {"role", "trainer"}},
            KvoJson{{"workspace_id", "ws-club"}, {"kind", "club"}, {"name", "TSV Korvanto"}, {"role", "owner"}},
            KvoJson{{"workspace_id", "ws-own"}, {"kind", "personal"}, {"name", "Mein Konto"}, {"role", "owner"}},
        }));
    const auto member = [](const char* workspace, const char* user, const QString& email, const char* name,
                           const char* role) {
        return KvoJson{{"workspace_id", workspace},
                       {"user_id", user},
                       {"email", kvoToUtf8(email)},
                       {"display_name", name},
                       {"role", role}};
    };
    const QString coachEmail = parser.value(emailOption);
    backend.setMembers(KvoJson::array({
        member("ws-club", "6f1c2d3e-0000-4000-8000-00000000c0ac", coachEmail, "Coach Test", "owner"),
        member("ws-club", "6f1c2d3e-0000-4000-8000-0000000000b3", QStringLiteral("mara@example.test"), "Mara Admin", "admin"),
        member("ws-club", "6f1c2d3e-0000-4000-8000-0000000000b2", QStringLiteral("trainer@example.test"), "Trainerin", "trainer"),
        member("ws-nord", "6f1c2d3e-0000-4000-8000-0000000000b4", QStringLiteral("nora@example.test"), "Nora Nord", "owner"),
        member("ws-nord", "6f1c2d3e-0000-4000-8000-00000000c0ac", coachEmail, "Coach Test", "trainer"),
    }));
    if (!backend.start(static_cast<quint16>(parser.value(portOption).toUInt()))) {
        std::fprintf(stderr, "kvo_account_mock: Port nicht verfügbar\n");
        return 1;
    }
    std::printf("KVO_ACCOUNT_MOCK %s %s\n", qPrintable(backend.baseUrl()), KvoAccountMockBackend::apiKey);
    std::fflush(stdout);
    return QCoreApplication::exec();
}
