#include "kvo_log_lines.h"

#include "server/kvo_display_name.h"

#include <QDateTime>

QString kvoFormatLogLine(std::int64_t micros, const QString& text) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(micros / 1000);
    // Texts of other devices and files take part in log lines: each line stays one line.
    return QLatin1Char('[') + local.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("] ") +
           kvoOneLineText(text);
}

void kvoAppendLogLine(QStringList& lines, const QString& line, int limit) {
    lines.append(line);
    if (lines.size() > limit) {
        lines.remove(0, lines.size() - limit);
    }
}
