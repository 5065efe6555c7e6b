#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The remote-access dialog's frame in a window of that size: compact when the shorter side is
// below 700 (width = window less 32, at most 380, 16 from the edges), else 420 wide, 24 from them.
struct KvoRemotePairingDialogFrame {
    bool compact = false;
    double width = 420;
    double margin = 24;
    bool operator==(const KvoRemotePairingDialogFrame&) const = default;
};
KvoRemotePairingDialogFrame kvoRemotePairingDialogFrame(double windowWidth, double windowHeight);

// The QR card's remote line: "<n> Remote(s) verbunden", or "Warte auf Remote..." without one.
QString kvoQrCardRemoteText(int remoteCount);

// The remote-access screens' rules for the views. Stateless: one per engine.
class KvoRemoteAccessRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // { compact, width, margin }.
    Q_INVOKABLE QVariantMap pairingDialogFrame(double windowWidth, double windowHeight) const;
    Q_INVOKABLE QString qrCardRemoteText(int remoteCount) const { return kvoQrCardRemoteText(remoteCount); }
    Q_INVOKABLE QString pellarStatusLabel(const QString& status) const;
    Q_INVOKABLE bool pellarStatusConnected(const QString& status) const;
    Q_INVOKABLE bool pellarMainStatusShown(const QString& status) const;
};
