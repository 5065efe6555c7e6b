/*
 * Builds the German texts of the host's status row from the server state and the number of
 * remotes. Both public functions depend on nothing but their arguments and share remotesText, so
 * the line and the pill word a count alike.
 */
#include "kvo_status_row_rules.h"

namespace {

// Just 1 takes the singular: 1 gives "1 Remote", 2 gives "2 Remotes". Both callers handle counts
// below 1 themselves.
QString remotesText(int remoteCount) {
    return QString::number(remoteCount) + QStringLiteral(" Remote") +
           (remoteCount == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

QString kvoHostRemoteStatusText(bool serverRunning, int remoteCount) {
    if (!serverRunning) {
        return QStringLiteral("Standalone - Musik wird auf diesem Gerät abgespielt");
    }
    if (remoteCount < 1) {
        return QStringLiteral("Server gestartet - Remote-Zugang bereit");
    }
    return QStringLiteral("Server gestartet - ") + remotesText(remoteCount) + QStringLiteral(" verbunden");
}

QString kvoRemoteHostStatusLabel(const QString& statusText, bool online, bool standalone, bool condensed,
                                 int remoteCount) {
    if (!condensed) {
        return statusText;
    }
    // Online is tested first, so standalone matters only while offline.
    if (online) {
        return remoteCount < 1 ? QStringLiteral("Server bereit") : remotesText(remoteCount);
    }
    return standalone ? QStringLiteral("Standalone") : QStringLiteral("Offline");
}
