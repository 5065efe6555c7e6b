#pragma once

#include <QFile>

#include <cstdint>
#include <cstring>

// A value of /proc/self/status in KiB ("VmRSS:", "VmHWM:"); 0 when it cannot be read.
inline std::int64_t kvoBenchStatusKb(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(static_cast<qsizetype>(std::strlen(key)))
                .trimmed()
                .split(' ')
                .first()
                .toLongLong();
        }
    }
    return 0;
}

// Resets the resident high-water mark; returns the resident size now (KiB).
inline std::int64_t kvoBenchResetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) {
        refs.write("5");
    }
    return kvoBenchStatusKb("VmRSS:");
}
