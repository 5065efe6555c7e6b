#include "kvo_local_state_payload.h"

#include "util/kvo_iso_time.h"
#include "util/kvo_json_object.h"

namespace {

template <typename List> KvoJson jsonList(const List& items) {
    KvoJson list = KvoJson::array();
    list.get_ref<KvoJson::array_t&>().reserve(items.size());
    for (const KvoJson& item : items) {
        list.push_back(item);
    }
    return list;
}

} // namespace

KvoJson kvoBuildLocalStatePayload(const KvoLocalStateFields& f) {
    KvoJson payload = kvoJsonObject(21);
    KvoJson teams = KvoJson::array();
    teams.get_ref<KvoJson::array_t&>().reserve(static_cast<std::size_t>(f.teams.size()));
    for (const KvoTeam& team : f.teams) {
        teams.push_back(team.toJson());
    }
    payload["teams"] = std::move(teams);
    payload["currentId"] = f.currentId ? KvoJson(kvoToUtf8(*f.currentId)) : KvoJson(nullptr);
    payload["volMain"] = f.volMain;
    payload["volCz"] = f.volCz;
    payload["czRepeat"] = kvoToUtf8(f.czRepeat);
    payload["volTabata"] = f.volTabata;
    payload["volSally"] = f.volSally;
    payload["hostName"] = kvoToUtf8(f.hostName);
    payload["extraTrackPlayedThresholdPercent"] = f.extraTrackPlayedThresholdPercent;
    payload["extraTrackPlayedVisibleMinutes"] = f.extraTrackPlayedVisibleMinutes;
    payload["pellarServerId"] = kvoToUtf8(f.pellarServerId);
    payload["pellarOutbox"] = jsonList(f.pellarOutbox);
    payload["pellarDeferredEvents"] = jsonList(f.pellarDeferredEvents);
    KvoJson seen = KvoJson::array();
    for (const QString& id : f.pellarSeenEventIds) {
        seen.push_back(kvoToUtf8(id));
    }
    payload["pellarSeenEventIds"] = std::move(seen);
    payload["pellarCutConflicts"] = jsonList(f.pellarCutConflicts);
    payload["pellarSongOffers"] = jsonList(f.pellarSongOffers);
    payload["pellarSongDecisions"] =
        f.pellarSongDecisions.is_object() ? f.pellarSongDecisions : KvoJson::object();
    payload["pellarSongHashCache"] =
        f.pellarSongHashCache.is_object() ? f.pellarSongHashCache : KvoJson::object();
    if (f.pellarNoticeSnoozedUntil) {
        payload["pellarNoticeSnoozedUntil"] = kvoToUtf8(kvoIsoFromMicros(*f.pellarNoticeSnoozedUntil));
    }
    payload["pellarInfoNotices"] = jsonList(f.pellarInfoNotices);
    payload["pellarLastNotice"] = f.pellarLastNotice ? *f.pellarLastNotice : KvoJson(nullptr);
    return payload;
}
