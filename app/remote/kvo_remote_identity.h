#pragma once

#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

class KvoPreferences;

inline constexpr const char* kvoRemoteIdKey = "kvo_remote_id";
inline constexpr const char* kvoRemoteNameKey = "kvo_remote_name";
inline constexpr const char* kvoRemoteLastServerUrlKey = "kvo_remote_last_server_url";
inline constexpr const char* kvoRemoteStandaloneTeamIdsKey = "kvo_remote_standalone_team_ids";
// The name older versions stored by default; it counts as no name.
inline constexpr const char* kvoRemoteLegacyDefaultName = "Android Remote";

// A new remote id: the operating system's name in lower case, "-", and the time in milliseconds
// since the epoch in base 36 ("linux-mj6f3z2k").
QString makeRemoteId(const QString& kernelType, std::int64_t nowMillis);
// The same with this system's kernel name (QSysInfo::kernelType()).
QString makeRemoteId(std::int64_t nowMillis);

// Whether a trimmed name is one the device may use.
bool remoteNameUsable(const QString& name);

// What the remote reads from the preferences at start.
struct KvoRemoteIdentity {
    QString remoteId;
    QString remoteName;
    // As stored, not trimmed ("" when missing).
    QString lastServerUrl;
    bool extraTracksExpanded = true;
    // None when the key is missing; an existing empty list is an empty set.
    std::optional<QSet<QString>> standaloneTeamIds;
};

// Reads the identity; makes and stores the id when there is none, and removes a stored
// "Android Remote" name.
KvoRemoteIdentity readRemoteIdentity(KvoPreferences& preferences, std::int64_t nowMillis);
