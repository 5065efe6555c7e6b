#pragma once

// A virtual X display (Xvfb) for the end-to-end tests that run the program with real windows.

#include "kvo_app_environment.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

// A virtual X display on a free number, without TCP; stopped with the object.
struct KvoVirtualDisplay {
    QProcess server;
    QString display;

    // False when Xvfb is not there or does not start.
    bool start() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            return false;
        }
        server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("1280x800x24")});
        QByteArray seen;
        if (!server.waitForStarted(10000) || !kvoWaitForOutput(server, seen, "\n", 20000)) {
            return false;
        }
        display = QLatin1Char(':') + QString::fromLatin1(seen.trimmed());
        return true;
    }
    ~KvoVirtualDisplay() {
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            server.waitForFinished(10000);
        }
    }
};

// The program's environment on that display: X11, no Wayland.
inline QProcessEnvironment kvoAppEnvironmentOnDisplay(const QTemporaryDir& home, const KvoVirtualDisplay& display) {
    QProcessEnvironment environment = kvoAppEnvironment(home, kvoFreeLoopbackPort());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), display.display);
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}
