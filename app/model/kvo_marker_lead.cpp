/*
 * Keeps modification markers from lying too far in the future, where they would win over later
 * edits. A marker beyond the limit is replaced by the current time; others, including old ones,
 * stay unchanged. The map functions work on a copy and go down from the state to its teams, their
 * field markers, programs and cuts. The caller passes the time in, so one value applies to the
 * whole document.
 */
#include "kvo_marker_lead.h"

#include "kvo_model_readers.h"

#include <cmath>
#include <optional>

namespace {

using KvoMarkerReader = std::optional<double> (*)(const KvoJson&);

// The value under key, when it reads as a marker beyond the lead limit, becomes nowSeconds.
void bringBack(KvoJson& map, const char* key, double nowSeconds, KvoMarkerReader read = kvoReadMarkerValue) {
    // A missing key or an unreadable value is left as it is, so no marker is invented.
    if (!map.is_object()) {
        return;
    }
    const auto it = map.find(key);
    if (it == map.end()) {
        return;
    }
    const std::optional<double> marker = read(*it);
    if (marker && kvoMarkerBeyondLead(*marker, nowSeconds)) {
        *it = nowSeconds;
    }
}

void bringBackCuts(KvoJson& owner, double nowSeconds) {
    // For an owner that is not an object the end iterator stands for "no cuts".
    const auto cuts = owner.is_object() ? owner.find("segments") : owner.end();
    if (cuts == owner.end() || !cuts->is_array()) {
        return;
    }
    for (KvoJson& cut : *cuts) {
        bringBack(cut, "modifiedAt", nowSeconds, kvoReadSeconds);
    }
}

} // namespace

bool kvoMarkerBeyondLead(double marker, double nowSeconds) {
    // The explicit test is needed for NaN, which compares false with everything and would
    // otherwise pass. A marker exactly at the limit is still accepted.
    return !std::isfinite(marker) || marker > nowSeconds + kvoMarkerLeadLimitSeconds;
}

double kvoMarkerWithinLead(double marker, double nowSeconds) {
    return kvoMarkerBeyondLead(marker, nowSeconds) ? nowSeconds : marker;
}

KvoJson kvoTeamMapWithinLead(const KvoJson& team, double nowSeconds) {
    if (!team.is_object()) {
        return team;
    }
    KvoJson copy = team;
    for (const char* key : {"teamModified", "modified", "_modified", "_ts", "seasonEpoch"}) {
        bringBack(copy, key, nowSeconds);
    }
    // A field marker is either an object with its time under "at" or a bare marker value; both
    // forms are limited.
    const auto markers = copy.find("fieldMarkers");
    if (markers != copy.end() && markers->is_object()) {
        for (auto it = markers->begin(); it != markers->end(); ++it) {
            KvoJson& entry = it.value();
            if (entry.is_object()) {
                bringBack(entry, "at", nowSeconds);
            } else if (const std::optional<double> marker = kvoReadMarkerValue(entry);
                       marker && kvoMarkerBeyondLead(*marker, nowSeconds)) {
                entry = nowSeconds; // the fallback marker of values without their own
            }
        }
    }
    // Cuts can lie directly in the team and in each of its programs, so both places are visited.
    bringBackCuts(copy, nowSeconds);
    const auto programs = copy.find("mainPrograms");
    if (programs != copy.end() && programs->is_array()) {
        for (KvoJson& program : *programs) {
            bringBackCuts(program, nowSeconds);
        }
    }
    return copy;
}

KvoJson kvoStateMapWithinLead(const KvoJson& state, double nowSeconds) {
    if (!state.is_object()) {
        return state;
    }
    KvoJson copy = state;
    for (const char* key : {"teams_ts", "teamsModified", "lastModified", "server_ts"}) {
        bringBack(copy, key, nowSeconds);
    }
    // Each team goes through the same rule as a team that arrives alone; entries that are not
    // objects come back unchanged.
    const auto teams = copy.find("teams");
    if (teams != copy.end() && teams->is_array()) {
        for (KvoJson& team : *teams) {
            team = kvoTeamMapWithinLead(team, nowSeconds);
        }
    }
    return copy;
}
