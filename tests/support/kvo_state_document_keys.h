/*
 * Supports exact comparison of key sequences: one part reads the member names out of a JSON
 * object, the other is a fixed list of expected names. Both are vectors of std::string, so a plain
 * == between them checks number, spelling and sequence at once, and a swapped pair fails just as a
 * missing name does. The values behind the keys play no part. As the list is an inline constant,
 * the source files of one program that include it share a single object, and moving, adding or
 * dropping an entry changes the expectation for all of them.
 */
#pragma once

#include "util/kvo_json.h"

#include <string>
#include <vector>

// The keys of an object in their order.
inline std::vector<std::string> kvoKeysOf(const KvoJson& object) {
    // Starts empty and stays so for an object without members, so the caller gets an empty vector
    // and needs no special case for it.
    std::vector<std::string> keys;
    // Walks the top level only, in the order in which items() yields the members; nothing here
    // sorts. A nested object adds its own name but not those inside it: for {"a": {"b": 1}, "c":
    // 2} the result holds "a" and "c", never "b". Sorting here would hide exactly the differences
    // in order that a caller wants to see.
    for (const auto& item : object.items()) {
        // The vector keeps its own copy of each name, so the result stays usable after the JSON
        // object has been changed or destroyed.
        keys.push_back(item.key());
    }
    // Returned by value: the caller owns the list and may append or remove names, for example to
    // join several expected parts, without touching the object it came from.
    return keys;
}

// The keys the state document adds to the local-state payload, in their order.
inline const std::vector<std::string> kvoStateDocumentLiveKeys = {"ok",
                                                                  "server_ts",
                                                                  "teams_ts",
                                                                  "diff",
                                                                  "locked",
                                                                  "isPlaying",
                                                                  "mainPlaying",
                                                                  "extraTrackPlaying",
                                                                  "isCzPlaying",
                                                                  "specialPlaying",
                                                                  "activeOverlay",
                                                                  "currentTime",
                                                                  "duration",
                                                                  "cutCaptureActive",
                                                                  "cutCaptureStart",
                                                                  "extraTrackCurrentTime",
                                                                  "extraTrackDuration",
                                                                  "mainPosition",
                                                                  "mainDuration",
                                                                  "mainTrackError",
                                                                  "czCurrentTime",
                                                                  "czDuration",
                                                                  "czPosition",
                                                                  "competitionMode",
                                                                  "competitionCueActive",
                                                                  "brimloActive",
                                                                  "teamsFingerprint",
                                                                  "activeSegment",
                                                                  "activeCutIndex",
                                                                  "activeExtraTrackId",
                                                                  "extraTrackFadeOutSeconds",
                                                                  "playedExtraTrackIds",
                                                                  "remoteOnline",
                                                                  "remoteCount",
                                                                  "remoteOnlineCount",
                                                                  "remoteApkAvailable",
                                                                  "remoteApkBuild",
                                                                  "remoteApkSize",
                                                                  "remoteApkModified",
                                                                  "remoteApkUrl",
                                                                  "remoteUpdateUrl",
                                                                  "remotes",
                                                                  "masterRemoteId",
                                                                  "remoteControlAllowed",
                                                                  "remoteRole",
                                                                  "remoteDeckSplitMode",
                                                                  "powerDialogOpen",
                                                                  "powerDialogSource",
                                                                  "hostPlatform",
                                                                  "hostCanPowerOff",
                                                                  "serverKind",
                                                                  "pellarSelectedTeamIds"};
