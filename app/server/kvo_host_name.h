#pragma once

#include <QString>

#include <cstdint>

class KvoPreferences;

// A new default device name: "Korvanto-", the machine's host name with every run of characters
// other than A-Z, a-z and 0-9 replaced by one "-" and no hyphens at its ends ("Windows" when that
// leaves nothing), "-" and four characters taken from the time in base 36.
QString kvoGenerateDefaultHostName(const QString& machineHostName, std::int64_t nowMillis);

// The hostName of the stored local state (kvo_local_player_state), trimmed; empty when missing or
// unreadable.
QString kvoReadLegacyHostName(const KvoPreferences& preferences);
