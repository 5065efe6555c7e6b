#pragma once

#include "model/kvo_team.h"
#include "util/kvo_json.h"
#include "util/kvo_shared_json_list.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the local state payload is made of, taken from the page at the moment of a save. It owns
// its values and is cheap to take: the team list and the texts are implicitly shared, the two event
// lists share their events (KvoSharedJsonList); the rest is small. Once taken it is never changed,
// so a worker may build the payload from it while the page goes on.
struct KvoLocalStateFields {
    KvoTeamList teams;
    std::optional<QString> currentId;
    int volMain = 0;
    int volCz = 0;
    QString czRepeat;
    int volTabata = 0;
    int volSally = 0;
    QString hostName;
    int extraTrackPlayedThresholdPercent = 0;
    int extraTrackPlayedVisibleMinutes = 0;
    QString pellarServerId;
    KvoSharedJsonList pellarOutbox;
    KvoSharedJsonList pellarDeferredEvents;
    QStringList pellarSeenEventIds;
    std::vector<KvoJson> pellarCutConflicts;
    std::vector<KvoJson> pellarSongOffers;
    KvoJson pellarSongDecisions;
    KvoJson pellarSongHashCache;
    std::optional<std::int64_t> pellarNoticeSnoozedUntil; // microseconds since the epoch
    std::vector<KvoJson> pellarInfoNotices;
    std::optional<KvoJson> pellarLastNotice;
};

// The local state payload, keys in their fixed order; pellarNoticeSnoozedUntil only when set.
KvoJson kvoBuildLocalStatePayload(const KvoLocalStateFields& fields);

class KvoJsonTextCache;

// The same payload's bytes, appended to the buffer: compact (indent below 0) or indented by two
// spaces, exactly as those writers give the built payload. With a cache, the events of the two
// event lists are written from the bytes it keeps of them.
void kvoWriteLocalStatePayload(const KvoLocalStateFields& fields, std::string& out, int indent,
                               KvoJsonTextCache* events = nullptr);
