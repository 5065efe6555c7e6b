// Two starts of the built program: with one preferences file the later start hands its link to
// the running one and ends; with different preferences both run; a killed instance leaves
// nothing that stops the next start.
#include "kvo_app_process.h"
#include "kvo_raw_http_client.h"

#include <signal.h>

namespace {

struct AppRun {
    QProcess process;
    QByteArray output;
    quint16 port = 0;

    void start(const QProcessEnvironment& environment, const QStringList& arguments = {}) {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(KVO_APP_PATH), arguments);
        ASSERT_TRUE(process.waitForStarted(30000)) << process.errorString().toStdString();
    }
    void waitReady() {
        ASSERT_TRUE(kvoWaitForOutput(process, output, "Korvanto ist bereit", 60000)) << output.toStdString();
    }
    bool answersPing() const {
        RawHttpClient client(port);
        client.send(rawRequest("GET", "/api/ping"));
        const std::optional<RawResponse> response = client.read();
        return response && response->status == 200;
    }
    void stop() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            EXPECT_TRUE(process.waitForFinished(30000));
        }
        output += process.readAll();
    }
    ~AppRun() { stop(); }
};

// A home with player mode and its own runtime folder; the environment for one run on a free port.
QProcessEnvironment environmentFor(const QTemporaryDir& home, AppRun& run, const QString& runtimeDir = {}) {
    run.port = kvoFreeLoopbackPort();
    QProcessEnvironment environment = kvoAppEnvironment(home, run.port);
    if (!runtimeDir.isEmpty()) {
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    }
    return environment;
}

} // namespace

// A later start needs no display: it decides before it makes the GUI application. Deadlines hold for
// a sanitizer build on a busy machine (the later start loads the whole program before it decides).
TEST(KvoAppSingleInstance, LaterStartHandsItsLinkOverAndEnds) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    kvoWritePlayerModePreferences(home);
    AppRun first;
    const QProcessEnvironment environment = environmentFor(home, first);
    first.start(environment);
    first.waitReady();

    struct Case {
        const char* name;
        const char* platform; // nullptr: QT_QPA_PLATFORM unset
        bool display;         // false: DISPLAY and WAYLAND_DISPLAY unset
    };
    const Case cases[] = {
        {"offscreen", "offscreen", true},
        {"no display, the X11 platform", "xcb", false},
        {"no display, no platform chosen", nullptr, false},
    };
    const QByteArray received("Link empfangen: korvanto://login-callback/\n");
    int handedOver = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment later = environment;
        if (c.platform == nullptr) {
            later.remove(QStringLiteral("QT_QPA_PLATFORM"));
        } else {
            later.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.platform));
        }
        if (!c.display) {
            later.remove(QStringLiteral("DISPLAY"));
            later.remove(QStringLiteral("WAYLAND_DISPLAY"));
        }
        AppRun second;
        second.port = first.port;
        second.start(later, {QStringLiteral("korvanto://login-callback/?code=geheim123")});
        ASSERT_TRUE(second.process.waitForFinished(60000)) << "the later start ends";
        second.output += second.process.readAll();
        EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit) << second.output.toStdString();
        EXPECT_EQ(second.process.exitCode(), 0) << second.output.toStdString();
        EXPECT_FALSE(second.output.contains("Korvanto ist bereit")) << "the later start runs no app";
        EXPECT_FALSE(second.output.contains("nicht bestaetigt")) << second.output.toStdString();

        ++handedOver;
        EXPECT_TRUE(kvoPollAppsUntil(60000, [&]() {
            first.output += first.process.readAll();
            return first.output.count(received) >= handedOver;
        })) << first.output.toStdString();
    }
    EXPECT_FALSE(first.output.contains("geheim123")) << "the sign-in code stays out of the log";
    EXPECT_TRUE(first.answersPing());
}

TEST(KvoAppSingleInstance, DifferentPreferencesBothRun) {
    QTemporaryDir homeA;
    QTemporaryDir homeB;
    QTemporaryDir runtime; // shared: the names still differ
    ASSERT_TRUE(homeA.isValid() && homeB.isValid() && runtime.isValid());
    kvoWritePlayerModePreferences(homeA);
    kvoWritePlayerModePreferences(homeB);
    AppRun a;
    AppRun b;
    a.start(environmentFor(homeA, a, runtime.path()));
    b.start(environmentFor(homeB, b, runtime.path()));
    a.waitReady();
    b.waitReady();
    EXPECT_TRUE(a.answersPing());
    EXPECT_TRUE(b.answersPing());
}

TEST(KvoAppSingleInstance, StartAfterAKilledInstanceRuns) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    kvoWritePlayerModePreferences(home);
    AppRun killed;
    const QProcessEnvironment environment = environmentFor(home, killed);
    killed.start(environment);
    killed.waitReady();
    ASSERT_EQ(::kill(static_cast<pid_t>(killed.process.processId()), SIGKILL), 0);
    ASSERT_TRUE(killed.process.waitForFinished(30000));
    EXPECT_FALSE(QDir(kvoRuntimeDirIn(home)).isEmpty()) << "lock and socket are left behind";

    AppRun next;
    next.port = killed.port;
    next.start(environment);
    next.waitReady();
    EXPECT_TRUE(next.answersPing());
    EXPECT_FALSE(next.output.contains("Uebergabe-Socket konnte nicht")) << next.output.toStdString();
}
