#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The texts of the host's status row.

// The host's status line: standalone while the server does not run, else the server's readiness
// or the number of remotes connected.
QString kvoHostRemoteStatusText(bool serverRunning, int remoteCount);

// The label of the connection pill: the status text, or when condensed a short form ("Server
// bereit", "<n> Remote(s)", "Standalone" or "Offline").
QString kvoRemoteHostStatusLabel(const QString& statusText, bool online, bool standalone, bool condensed,
                                 int remoteCount);

// The same for the views. Stateless: one per engine.
class KvoStatusRowRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QString hostRemoteStatusText(bool serverRunning, int remoteCount) const {
        return kvoHostRemoteStatusText(serverRunning, remoteCount);
    }
    Q_INVOKABLE QString remoteHostStatusLabel(const QString& statusText, bool online, bool standalone,
                                              bool condensed, int remoteCount) const {
        return kvoRemoteHostStatusLabel(statusText, online, standalone, condensed, remoteCount);
    }
};
