/*
 * Scans the whole list in arrival order, so an absent field gives an empty result.
 */
#include "kvo_http_headers.h"

QByteArray kvoHttpHeader(const KvoHttpHeaders& headers, const QByteArray& name) {
    QByteArray joined;
    bool found = false;
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            // A flag, because an empty first value still needs its separator: "" and "b" give ",
            // b".
            if (found) {
                joined += ", ";
            }
            joined += value;
            found = true;
        }
    }
    return joined;
}
