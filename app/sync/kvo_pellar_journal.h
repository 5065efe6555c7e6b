#pragma once

#include "util/kvo_json.h"

#include <QString>

#include <cstdint>
#include <optional>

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
// folder and its parents first. The error's text when anything fails.
std::optional<QString> kvoAppendPellarJournalLine(const QString& folder, std::int64_t writtenMicros,
                                                  const KvoJson& record);
