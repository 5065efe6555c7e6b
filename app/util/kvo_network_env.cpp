/*
 * Reads the network settings from the environment on every call and caches nothing, so a changed
 * variable shows at the next call. An unusable port or bind address silently gives the default.
 */
#include "kvo_network_env.h"

#include <QtGlobal>

std::optional<QStringList> kvoLanScanHostsOverride() {
    if (!qEnvironmentVariableIsSet("KVO_LAN_SCAN_HOSTS")) {
        return std::nullopt;
    }
    QStringList hosts;
    const QStringList parts = qEnvironmentVariable("KVO_LAN_SCAN_HOSTS").split(QLatin1Char(','));
    for (QString part : parts) {
        part = part.trimmed();
        // A loop, so "host//" loses both slashes, and an entry made only of slashes ends up empty
        // and is dropped.
        while (part.endsWith(QLatin1Char('/'))) {
            part.chop(1);
        }
        if (!part.isEmpty()) {
            hosts.append(part);
        }
    }
    return hosts;
}

quint16 kvoServerPort() {
    bool ok = false;
    const int port = qEnvironmentVariable("KVO_SERVER_PORT").trimmed().toInt(&ok);
    if (!ok || port <= 0 || port > 65535) {
        return 8000;
    }
    return static_cast<quint16>(port);
}

QHostAddress kvoServerBindAddress() {
    const QString text = qEnvironmentVariable("KVO_SERVER_BIND").trimmed();
    QHostAddress address;
    if (text.isEmpty() || !address.setAddress(text)) {
        return QHostAddress(QHostAddress::AnyIPv4);
    }
    return address;
}

bool kvoIsLoopbackIpv4(const QHostAddress& address) {
    bool ok = false;
    const quint32 ipv4 = address.toIPv4Address(&ok);
    return ok && (ipv4 >> 24) == 127;
}
