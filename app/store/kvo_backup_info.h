#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The state of the local backups shown in the control center.
struct KvoBackupInfo {
    QString backupsPath{};
    int backupCount = 0;
    // Newest modification time (milliseconds since the epoch) among the timestamped backups and
    // the state file; none when there is none.
    std::optional<std::int64_t> lastBackupAt{};

    bool operator==(const KvoBackupInfo&) const = default;
};
