/*
 * Decides whether a request to a state-changing route is refused, and whether a caller has the
 * rights of the host's own programs. kvoIsForeignOriginStateChange takes the route first, then the
 * Host header, then the Origin of a POST. The Host has to be accepted before the Origin is
 * compared with it, because a page under a rebound name sends that name in both.
 */
#include "kvo_origin_rule.h"

#include <QHostAddress>

namespace {

// "P" of ":P": one to five digits.
bool isPort(const QByteArray& text) {
    if (text.isEmpty() || text.size() > 5) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Four decimal parts of at most three digits, each up to 255 (no short or octal forms).
bool isIpv4Literal(const QByteArray& name) {
    const QList<QByteArray> parts = name.split('.');
    if (parts.size() != 4) {
        return false;
    }
    for (const QByteArray& part : parts) {
        if (part.size() > 3 || !isPort(part) || part.toInt() > 255) {
            return false;
        }
    }
    return true;
}

} // namespace

// A new route that changes state has to be added to this list, or kvoIsForeignOriginStateChange
// lets its requests through unchecked.
bool kvoIsStateChangingPath(const QByteArray& path) {
    static const QByteArray paths[] = {
        "/api/cmd",       "/api/push_state",          "/api/remote_profile",    "/api/power_dialog",
        "/api/host_name", "/api/team_package_import", "/api/remote_disconnect", "/api/pellar/events",
    };
    for (const QByteArray& candidate : paths) {
        if (path == candidate) {
            return true;
        }
    }
    return false;
}

bool kvoIsOwnHostHeader(const QByteArray& host, const QString& localHostName) {
    QByteArray name = host;
    // Brackets come first because the colons of an IPv6 address would confuse the port split
    // below. "[::1]:8080" gives the rest ":8080" and the inner text "::1".
    if (name.startsWith('[')) {
        const qsizetype close = name.indexOf(']');
        if (close < 0) {
            return false;
        }
        const QByteArray rest = name.mid(close + 1);
        if (!rest.isEmpty() && !(rest.startsWith(':') && isPort(rest.mid(1)))) {
            return false;
        }
        const QString inner = QString::fromLatin1(name.mid(1, close - 1));
        // QHostAddress also parses scope ids such as "fe80::1%eth0", so the percent sign is ruled
        // out separately.
        return !inner.contains(QLatin1Char('%')) &&
               QHostAddress(inner).protocol() == QAbstractSocket::IPv6Protocol;
    }
    if (const qsizetype colon = name.indexOf(':'); colon >= 0) {
        // An IPv6 address without brackets ends here: "::1" would leave ":1" as its port.
        if (!isPort(name.mid(colon + 1))) {
            return false;
        }
        name.truncate(colon);
    }
    if (name.isEmpty()) {
        return false;
    }
    // An IP literal is not looked up in DNS, so it cannot be a rebound name and needs no
    // comparison with the machine's addresses.
    if (isIpv4Literal(name)) {
        return true;
    }
    const QString text = QString::fromLatin1(name);
    const auto same = [&text](const QString& other) {
        return !other.isEmpty() && text.compare(other, Qt::CaseInsensitive) == 0;
    };
    // The machine's name as the system gives it, and its first label: a name with the network's
    // suffix ("stage-pc.fritz.box") is reached as "stage-pc" or "stage-pc.local" too.
    const QString own = localHostName.trimmed();
    const QString label = own.section(QLatin1Char('.'), 0, 0);
    const auto ownName = [&same](const QString& name) {
        // Without the empty check, a machine that reports no name would accept the Host ".local".
        return !name.isEmpty() && (same(name) || same(name + QStringLiteral(".local")));
    };
    return same(QStringLiteral("localhost")) || ownName(own) || ownName(label);
}

bool kvoHasLoopbackPrivilege(const KvoHttpServerRequest& request) {
    return request.isFromLoopback() && !request.hasHeader("origin");
}

bool kvoIsForeignOriginStateChange(const KvoHttpServerRequest& head, const QString& localHostName) {
    if (head.method == "OPTIONS" || !kvoIsStateChangingPath(head.path)) {
        return false;
    }
    const QByteArray host = head.header("host").trimmed().toLower();
    if (!kvoIsOwnHostHeader(host, localHostName)) {
        return true;
    }
    // The Host rule above covers GET and the other methods too; the Origin rule concerns POST
    // alone.
    if (head.method != "POST" || !head.hasHeader("origin")) {
        return false;
    }
    const QByteArray origin = head.header("origin").trimmed().toLower();
    return origin != "http://" + host;
}
