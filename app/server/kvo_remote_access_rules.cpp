/*
 * Works out the dialog size, texts and status answers for the remote-access views. The class
 * methods hand over to free functions, so QML and C++ share one set of rules.
 */
#include "kvo_remote_access_rules.h"

#include "sync/kvo_pellar_status.h"

#include <algorithm>

KvoRemotePairingDialogFrame kvoRemotePairingDialogFrame(double windowWidth, double windowHeight) {
    // The shorter side decides, so a wide window of 1200 x 600 is compact too, with the full 380.
    // A window 360 wide gives 328.
    if (std::min(windowWidth, windowHeight) < 700) {
        return {.compact = true, .width = std::min(windowWidth - 32, 380.0), .margin = 16};
    }
    return {.compact = false, .width = 420, .margin = 24};
}

QString kvoQrCardRemoteText(int remoteCount) {
    if (remoteCount <= 0) {
        return QStringLiteral("Warte auf Remote...");
    }
    return QString::number(remoteCount) + QStringLiteral(" Remote") +
           (remoteCount == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" verbunden");
}

QVariantMap KvoRemoteAccessRules::pairingDialogFrame(double windowWidth, double windowHeight) const {
    const KvoRemotePairingDialogFrame frame = kvoRemotePairingDialogFrame(windowWidth, windowHeight);
    // Views read these values by key, so a renamed key has to change there as well.
    return {{QStringLiteral("compact"), frame.compact},
            {QStringLiteral("width"), frame.width},
            {QStringLiteral("margin"), frame.margin}};
}

QString KvoRemoteAccessRules::pellarStatusLabel(const QString& status) const {
    return kvoPellarStatusLabel(status);
}

bool KvoRemoteAccessRules::pellarStatusConnected(const QString& status) const {
    return kvoPellarStatusConnected(status);
}

bool KvoRemoteAccessRules::pellarMainStatusShown(const QString& status) const {
    return shouldShowPellarMainStatus(status);
}
