#include "kvo_pellar_journal.h"

#include "util/kvo_iso_time.h"
#include "util/kvo_lenient.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace {

KvoJson fieldOrNull(const KvoJson& map, const char* key) {
    return map.is_object() && map.contains(key) ? map.at(key) : KvoJson();
}

} // namespace

KvoJson kvoPellarJournalRecord(const KvoPellarJournalEntry& entry, const KvoJson& map) {
    KvoJson record = KvoJson::object();
    record["time"] = kvoToUtf8(kvoIsoFromMicros(entry.writtenMicros));
    record["serverId"] = kvoToUtf8(entry.serverId);
    record["direction"] = kvoToUtf8(entry.direction);
    record["peer"] = kvoTextOrNull(entry.peer);
    record["eventId"] = fieldOrNull(map, "id");
    record["type"] = fieldOrNull(map, "type");
    record["teamId"] = fieldOrNull(map, "teamId");
    const KvoJson& payload = kvoField(map, "payload");
    if (payload.is_object()) {
        for (const char* key : {"seasonEpoch", "programId", "slot", "contentHash", "revision"}) {
            record[key] = fieldOrNull(payload, key);
        }
        if (const KvoJson& cut = kvoField(payload, "cut"); cut.is_object()) {
            record["cutId"] = fieldOrNull(cut, "syncId");
        }
    }
    record["status"] = kvoToUtf8(entry.status);
    if (entry.detail) {
        record["detail"] = kvoToUtf8(*entry.detail);
    }
    return record;
}

QString kvoPellarJournalFileName(std::int64_t micros) {
    const QDate day = QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::LocalTime).date();
    return QStringLiteral("pellar_%1-%2-%3.jsonl")
        .arg(day.year())
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

std::optional<QString> kvoAppendPellarJournalLine(const QString& folder, std::int64_t writtenMicros,
                                                  const KvoJson& record) {
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("Ordner %1 konnte nicht angelegt werden").arg(QDir::toNativeSeparators(folder));
    }
    QFile file(QDir(folder).filePath(kvoPellarJournalFileName(writtenMicros)));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return file.errorString();
    }
    const QByteArray line = kvoJsonCompact(record) + '\n';
    if (file.write(line) != line.size() || !file.flush()) {
        return file.errorString();
    }
    return std::nullopt;
}
