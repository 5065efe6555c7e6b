#pragma once

// Starting the built program headless: a home of its own, the host server on loopback and a port
// that was free a moment ago. No test framework here, so the benchmarks start hosts the same way.

#include "kvo_leftover_programs.h"
#include "kvo_raw_http_client.h"
#include "util/kvo_json.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSize>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <optional>

// Reads the process's output until it holds the line, the time runs out or the process ends.
inline bool kvoWaitForOutput(QProcess& process, QByteArray& seen, const QByteArray& line, int timeoutMs) {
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

// A loopback port nobody listens on, for a program to bind a moment later. It is taken below the
// kernel's range for the local ports of outgoing connections (32768 and up): a port from that range
// can be given to one of the many connections the tests running beside make before the program
// binds it.
inline quint16 kvoFreeLoopbackPort() {
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = static_cast<quint16>(QRandomGenerator::global()->bounded(20000, 32000));
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, port)) {
            return port;
        }
    }
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// An owner-only runtime folder in the home, where the program keeps its instance lock and socket.
inline QString kvoRuntimeDirIn(const QTemporaryDir& home) {
    const QString folder = home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

// The program's environment: the home's folders (the runtime folder too, never the user's own),
// offscreen, no LAN discovery, no session bus (none is started either), the host server on
// 127.0.0.1 and the given port.
inline QProcessEnvironment kvoAppEnvironment(const QTemporaryDir& home, quint16 port) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), kvoRuntimeDirIn(home));
    environment.insert(QStringLiteral("APPDATA"), home.filePath(QStringLiteral("roaming")));
    environment.insert(QStringLiteral("LOCALAPPDATA"), home.filePath(QStringLiteral("local")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    environment.insert(QStringLiteral("KVO_LAN_SCAN_HOSTS"), QString());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(kvoNoSessionBusAddress));
    environment.insert(QStringLiteral("KVO_SERVER_BIND"), QStringLiteral("127.0.0.1"));
    environment.insert(QStringLiteral("KVO_SERVER_PORT"), QString::number(port));
    environment.remove(QStringLiteral("KVO_REMOTE_APK_PATH"));
    return environment;
}

// A configuration of the offscreen platform with one screen of the size, written into the home.
inline QString kvoOffscreenScreenFileIn(const QTemporaryDir& home, const QSize& size) {
    const QString path = home.filePath(QStringLiteral("offscreen-screen.json"));
    const KvoJson screen{{"name", "kvo-e2e"}, {"x", 0}, {"y", 0}, {"width", size.width()}, {"height", size.height()},
                         {"logicalDpi", 96}, {"logicalBaseDpi", 96}, {"dpr", 1}};
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(kvoJsonCompact(KvoJson{{"screens", KvoJson::array({screen})}}));
    }
    return path;
}

inline QString kvoStateFileIn(const QTemporaryDir& home) {
    return home.filePath(QStringLiteral("local/Korvanto/data/studio_config.json"));
}

inline QString kvoPreferencesFileIn(const QTemporaryDir& home) {
    return home.filePath(QStringLiteral("roaming/trelmon/kvo_app/kvo_preferences.json"));
}

// Runs the event loop (so the programs' output keeps being read) until ready() holds or the
// deadline passes, asking again every 20 ms: the way to wait for something another process does.
template <typename Ready> bool kvoPollAppsUntil(int deadlineMs, Ready ready) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!ready()) {
        if (elapsed.elapsed() >= deadlineMs) {
            return false;
        }
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// One run of the built program as a host: its home, its port and its whole output over every
// start. It can be started again with the same home and port after it ended or was killed.
class KvoAppProcess {
public:
    KvoAppProcess() = default;
    KvoAppProcess(const KvoAppProcess&) = delete;
    KvoAppProcess& operator=(const KvoAppProcess&) = delete;
    ~KvoAppProcess() { stopHost(); }

    // Addresses for the program's LAN discovery (KVO_LAN_SCAN_HOSTS); loopback ones only.
    QStringList lanScanHosts;
    // The loopback address the host server listens on (KVO_SERVER_BIND). request() and
    // stateDocument() reach it only on 127.0.0.1.
    QString bindAddress = QStringLiteral("127.0.0.1");
    // Where the program's input driver listens (KvoInputDriverClient); none: the driver is off.
    QString inputSocket;
    // The size of the offscreen screen the window fills (the program maximizes it); empty: the
    // platform's own of 800x800, where the host takes its touch layout. Tests that tap the
    // desktop layout's controls give it a desktop monitor's size.
    QSize screen;

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = kvoAppEnvironment(home, port);
        environment.insert(QStringLiteral("KVO_LAN_SCAN_HOSTS"), lanScanHosts.join(QLatin1Char(',')));
        environment.insert(QStringLiteral("KVO_SERVER_BIND"), bindAddress);
        if (!inputSocket.isEmpty()) {
            environment.insert(QStringLiteral("KVO_TEST_INPUT_SOCKET"), inputSocket);
        }
        if (!screen.isEmpty()) {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                               QStringLiteral("offscreen:configfile=") + kvoOffscreenScreenFileIn(home, screen));
        }
        return environment;
    }

    // Starts the program and waits until it is ready with its server running; false with the
    // reason otherwise.
    bool startHost(QString* why) {
        for (const QString& host : lanScanHosts + QStringList{bindAddress}) {
            if (!host.startsWith(QLatin1String("127."))) {
                *why = QStringLiteral("not a loopback address: ") + host;
                return false;
            }
        }
        app.setProcessEnvironment(environment());
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(KVO_APP_PATH), {});
        if (!app.waitForStarted(30000)) {
            *why = app.errorString();
            return false;
        }
        // The server reports itself running around the time the program is ready, before or after.
        QByteArray run;
        const bool ready = kvoWaitForOutput(app, run, "Korvanto ist bereit", 60000) &&
                           kvoWaitForOutput(app, run, "Nativer Sarn-Server läuft auf http://", 60000);
        output += run;
        if (!ready) {
            *why = QString::fromUtf8(run);
            return false;
        }
        return true;
    }
    bool running() const { return app.state() != QProcess::NotRunning; }
    // Ends the program as a crash would (SIGKILL): nothing of it runs to an orderly end.
    bool killHost() {
        if (running()) {
            app.kill();
        }
        return finish();
    }
    // Asks the program to end (SIGTERM) and waits for it.
    bool stopHost() {
        if (running()) {
            app.terminate();
        }
        return finish();
    }

    std::optional<RawResponse> request(const QByteArray& bytes) const {
        RawHttpClient client(port);
        client.send(bytes);
        return client.read();
    }
    // The host's state document, none when it does not answer with a JSON object.
    std::optional<KvoJson> stateDocument() const {
        const std::optional<RawResponse> answer = request(rawRequest("GET", "/api/state"));
        if (!answer || answer->status != 200) {
            return std::nullopt;
        }
        const KvoJsonResult parsed = kvoParseJson(answer->body);
        return parsed.ok() && parsed.value->is_object() ? std::optional<KvoJson>(*parsed.value)
                                                        : std::nullopt;
    }

    QTemporaryDir home;
    quint16 port = kvoFreeLoopbackPort();
    QProcess app;
    QByteArray output;

private:
    bool finish() {
        const bool ended = !running() || app.waitForFinished(90000);
        output += app.readAll();
        return ended;
    }
};
