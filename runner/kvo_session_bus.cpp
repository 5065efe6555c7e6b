/*
 * Settles the session bus address in the process environment, with the choice kept apart from
 * reading and writing the variables.
 */
#include "kvo_session_bus.h"

#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

std::optional<QByteArray> kvoSessionBusAddressToSet(const std::optional<QByteArray>& given,
                                                   const QString& runtimeDir) {
    // A variable that is set but empty counts as no address.
    if (given && !given->isEmpty()) {
        return std::nullopt;
    }
    if (!runtimeDir.isEmpty()) {
        const QString socket = runtimeDir + QStringLiteral("/bus");
        if (QFileInfo(socket).exists()) {
            // With the runtime folder /run/user/1000 and its socket present this gives
            // unix:path=/run/user/1000/bus.
            return QByteArray("unix:path=") + QFile::encodeName(socket);
        }
    }
    return QByteArray("disabled:");
}

void kvoApplySessionBusAddress() {
    std::optional<QByteArray> given;
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) {
        given = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    if (const std::optional<QByteArray> address =
            kvoSessionBusAddressToSet(given, qEnvironmentVariable("XDG_RUNTIME_DIR"))) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", *address);
    }
}
