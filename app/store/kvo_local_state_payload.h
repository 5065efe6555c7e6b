#pragma once

#include "model/kvo_team.h"
#include "util/kvo_json.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// What the local state payload is made of, taken from the page at the moment of a save.
struct KvoLocalStateFields {
    const KvoTeamList& teams;
    const std::optional<QString>& currentId;
    int volMain;
    int volCz;
    const QString& czRepeat;
    int volTabata;
    int volSally;
    const QString& hostName;
    int extraTrackPlayedThresholdPercent;
    int extraTrackPlayedVisibleMinutes;
    const QString& pellarServerId;
    const std::vector<KvoJson>& pellarOutbox;
    const std::vector<KvoJson>& pellarDeferredEvents;
    const QStringList& pellarSeenEventIds;
    const std::vector<KvoJson>& pellarCutConflicts;
    const std::vector<KvoJson>& pellarSongOffers;
    const KvoJson& pellarSongDecisions;
    const KvoJson& pellarSongHashCache;
    std::optional<std::int64_t> pellarNoticeSnoozedUntil; // microseconds since the epoch
    const std::vector<KvoJson>& pellarInfoNotices;
    const std::optional<KvoJson>& pellarLastNotice;
};

// The local state payload, keys in their fixed order; pellarNoticeSnoozedUntil only when set.
KvoJson kvoBuildLocalStatePayload(const KvoLocalStateFields& fields);
