#include "kvo_origin_rule.h"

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

bool kvoIsForeignOriginStateChange(const KvoHttpServerRequest& head) {
    if (head.method != "POST" || !kvoIsStateChangingPath(head.path) || !head.hasHeader("origin")) {
        return false;
    }
    const QByteArray host = head.header("host").trimmed().toLower();
    const QByteArray origin = head.header("origin").trimmed().toLower();
    return host.isEmpty() || origin != "http://" + host;
}
