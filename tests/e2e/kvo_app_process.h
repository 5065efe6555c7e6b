#pragma once

// Starting the built program headless for the end-to-end tests: a fresh home with player mode in
// its preferences, the host server on loopback and a port that was free a moment ago.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

inline void kvoWriteTestFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

inline quint16 kvoFreeLoopbackPort() {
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
// offscreen, no LAN discovery, the host server on 127.0.0.1 and the given port.
inline QProcessEnvironment kvoAppEnvironment(const QTemporaryDir& home, quint16 port) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), kvoRuntimeDirIn(home));
    environment.insert(QStringLiteral("APPDATA"), home.filePath(QStringLiteral("roaming")));
    environment.insert(QStringLiteral("LOCALAPPDATA"), home.filePath(QStringLiteral("local")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    environment.insert(QStringLiteral("KVO_LAN_SCAN_HOSTS"), QString());
    environment.insert(QStringLiteral("KVO_SERVER_BIND"), QStringLiteral("127.0.0.1"));
    environment.insert(QStringLiteral("KVO_SERVER_PORT"), QString::number(port));
    environment.remove(QStringLiteral("KVO_REMOTE_APK_PATH"));
    return environment;
}

// Player mode in the home's preferences, so the program starts as a host.
inline void kvoWritePlayerModePreferences(const QTemporaryDir& home) {
    kvoWriteTestFile(home.filePath(QStringLiteral("roaming/trelmon/kvo_app/kvo_preferences.json")),
                     R"({"mirel.kvo_app_mode":"player"})");
}

inline QString kvoStateFileIn(const QTemporaryDir& home) {
    return home.filePath(QStringLiteral("local/Korvanto/data/studio_config.json"));
}
