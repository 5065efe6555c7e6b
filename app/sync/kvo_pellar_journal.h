#pragma once

#include "util/kvo_json.h"

#include <QString>

#include <cstdint>
#include <optional>

// Each value of a line holds at most this many characters (a text, or the compact JSON of a list
// or map); a longer one is cut and ends with kvoPellarJournalCutMarker. A peer decides what its
// events carry, and one event must not make a line of megabytes.
inline constexpr qsizetype kvoPellarJournalFieldMaxChars = 512;
inline constexpr char kvoPellarJournalCutMarker[] = "…[gekürzt]";

// One day's file grows to at most about this many bytes: the line that would pass it is replaced
// by one line with the status kvoPellarJournalDayFullStatus, and the day's later lines are left
// out, so a flood of events cannot fill the disk.
inline constexpr qint64 kvoPellarJournalDayMaxBytes = 8LL * 1024 * 1024;
inline constexpr char kvoPellarJournalDayFullStatus[] = "journal_day_full";

// One line of the Pellar journal, keys in their fixed order: time, serverId, direction, peer,
// eventId, type, teamId; seasonEpoch, programId, slot, contentHash, revision only when the map's
// payload is a map; cutId only when the payload's cut is a map; status; detail only when given.
// Absent values are written as null.
struct KvoPellarJournalEntry {
    std::int64_t writtenMicros = 0;
    QString serverId;
    QString status;
    QString direction = QStringLiteral("out");
    std::optional<QString> peer;
    std::optional<QString> detail;
};
KvoJson kvoPellarJournalRecord(const KvoPellarJournalEntry& entry, const KvoJson& map);

// "pellar_<YYYY>-<MM>-<DD>.jsonl" by the local date of the time.
QString kvoPellarJournalFileName(std::int64_t micros);

// Appends the record's compact JSON and a line feed to the day's file in the folder, making the
// folder and its parents first; within the day's budget only (see kvoPellarJournalDayMaxBytes).
// The error's text when anything fails.
std::optional<QString> kvoAppendPellarJournalLine(const QString& folder, std::int64_t writtenMicros,
                                                  const KvoJson& record,
                                                  qint64 dayMaxBytes = kvoPellarJournalDayMaxBytes);
