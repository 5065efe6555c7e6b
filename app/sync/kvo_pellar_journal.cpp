/*
 * Writes a journal of Pellar events as JSON lines, one file per local day. kvoPellarJournalRecord
 * picks the identifying fields from an event and shortens long ones; kvoAppendPellarJournalLine
 * chooses the file by time and appends. A line that would exceed the day's limit is replaced by a
 * closing line, or dropped if that line is already there. No state is kept between calls: whether
 * a day is closed is read from the end of its file.
 */
#include "kvo_pellar_journal.h"

#include "util/kvo_iso_time.h"
#include "util/kvo_lenient.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

// A text cut to the field's length, with the marker; a surrogate pair is never split.
QString cutJournalText(const QString& text) {
    // The text must be longer than the limit, as the callers check, or the index below could lie
    // outside it. If the last kept unit is the first half of a pair, one unit less is kept.
    qsizetype keep = kvoPellarJournalFieldMaxChars;
    if (text.at(keep - 1).isHighSurrogate()) {
        --keep;
    }
    return text.left(keep) + QString::fromUtf8(kvoPellarJournalCutMarker);
}

// A value as a line keeps it: short texts, numbers, bools and null as they are; a longer text, or
// a list or map whose compact JSON is longer, as the cut text.
KvoJson journalField(const KvoJson& value) {
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>());
        return text.size() > kvoPellarJournalFieldMaxChars ? KvoJson(kvoToUtf8(cutJournalText(text))) : value;
    }
    if (value.is_object() || value.is_array()) {
        // A list or map that is too long turns into a string of cut JSON, so readers must not
        // expect an object there.
        const QString text = QString::fromUtf8(kvoJsonCompact(value));
        return text.size() > kvoPellarJournalFieldMaxChars ? KvoJson(kvoToUtf8(cutJournalText(text))) : value;
    }
    return value;
}

KvoJson fieldOrNull(const KvoJson& map, const char* key) {
    return map.is_object() && map.contains(key) ? journalField(map.at(key)) : KvoJson();
}

KvoJson journalText(const QString& text) {
    return journalField(KvoJson(kvoToUtf8(text)));
}

// Whether the day's file already ends with the line that closed it.
bool journalDayClosed(QFile& file) {
    constexpr qint64 tailBytes = 1024;
    const qint64 size = file.size();
    // A file shorter than 1024 bytes is read from its start. A file that does not exist fails to
    // open and counts as not closed.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(std::max<qint64>(0, size - tailBytes))) {
        return false;
    }
    const QByteArray tail = file.readAll();
    file.close();
    // Matches the compact form without spaces. Quotes inside a logged text are escaped, so such a
    // text cannot pass for the closing status.
    return tail.contains(QByteArray(R"("status":")") + kvoPellarJournalDayFullStatus + '"');
}

} // namespace

KvoJson kvoPellarJournalRecord(const KvoPellarJournalEntry& entry, const KvoJson& map) {
    KvoJson record = KvoJson::object();
    record["time"] = kvoToUtf8(kvoIsoFromMicros(entry.writtenMicros));
    record["serverId"] = journalText(entry.serverId);
    record["direction"] = journalText(entry.direction);
    record["peer"] = entry.peer ? journalText(*entry.peer) : KvoJson();
    record["eventId"] = fieldOrNull(map, "id");
    record["type"] = fieldOrNull(map, "type");
    record["teamId"] = fieldOrNull(map, "teamId");
    const KvoJson& payload = kvoField(map, "payload");
    // With a payload all five keys are written, null where absent; without one they are left out.
    if (payload.is_object()) {
        for (const char* key : {"seasonEpoch", "programId", "slot", "contentHash", "revision"}) {
            record[key] = fieldOrNull(payload, key);
        }
        if (const KvoJson& cut = kvoField(payload, "cut"); cut.is_object()) {
            record["cutId"] = fieldOrNull(cut, "syncId");
        }
    }
    record["status"] = journalText(entry.status);
    if (entry.detail) {
        record["detail"] = journalText(*entry.detail);
    }
    return record;
}

QString kvoPellarJournalFileName(std::int64_t micros) {
    // The local date decides, so entries at 23:59:59 and 00:00:01 go to different files. 5 March
    // 2024 gives pellar_2024-03-05.jsonl.
    const QDate day = QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::LocalTime).date();
    return QStringLiteral("pellar_%1-%2-%3.jsonl")
        .arg(day.year())
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

// Returns an error text on failure; no value means the line was written or left out because the
// day is closed.
std::optional<QString> kvoAppendPellarJournalLine(const QString& folder, std::int64_t writtenMicros,
                                                  const KvoJson& record, qint64 dayMaxBytes) {
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("Ordner %1 konnte nicht angelegt werden").arg(QDir::toNativeSeparators(folder));
    }
    QFile file(QDir(folder).filePath(kvoPellarJournalFileName(writtenMicros)));
    QByteArray line = kvoJsonCompact(record) + '\n';
    // With a limit of 1000 and 950 bytes in the file, a line of 50 still fits and one of 60 does
    // not. A missing file counts as 0 bytes.
    if (file.size() + line.size() > dayMaxBytes) {
        if (journalDayClosed(file)) {
            return std::nullopt;
        }
        // The day is full: one line says so, and the day's later lines are left out.
        const KvoJson closing = kvoPellarJournalRecord(
            KvoPellarJournalEntry{
                .writtenMicros = writtenMicros,
                .serverId = kvoReadText(kvoField(record, "serverId")),
                .status = QString::fromLatin1(kvoPellarJournalDayFullStatus),
                .direction = QStringLiteral("out"),
                .peer = std::nullopt,
                .detail = QStringLiteral("Tagesgrenze von %1 Bytes erreicht; weitere Einträge dieses Tages "
                                         "werden nicht geschrieben")
                              .arg(dayMaxBytes),
            },
            KvoJson::object());
        // The closing line is not measured against the limit, so the file may end slightly above
        // it.
        line = kvoJsonCompact(closing) + '\n';
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return file.errorString();
    }
    // A short write counts as a failure, and the flush brings out errors that buffering would
    // otherwise hide until the file closes.
    if (file.write(line) != line.size() || !file.flush()) {
        return file.errorString();
    }
    return std::nullopt;
}
