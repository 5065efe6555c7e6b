#pragma once

#include "util/kvo_json.h"

// How far the change markers of a team (its modified marker, its field markers, its cuts' times)
// and its season epoch may lie ahead of this host's clock. A marker further ahead came from a
// clock that is wrong: taken as it is, it would win against every edit made here until that day.

// A day: more than any two honest clocks differ, time zones and a forgotten summer time included.
inline constexpr double kvoMarkerLeadLimitSeconds = 24.0 * 60 * 60;

// Whether the marker (seconds since the epoch) lies more than the lead limit after nowSeconds; a
// value that is no finite number lies beyond it.
bool kvoMarkerBeyondLead(double marker, double nowSeconds);

// The marker, or nowSeconds when it lies beyond the lead limit.
double kvoMarkerWithinLead(double marker, double nowSeconds);

// A copy of a team map that came from another device, each of whose markers beyond the lead limit
// is brought back to nowSeconds: the modified marker (under any of its keys), the season epoch, the
// field markers, and the modifiedAt of every cut (of the team and of each program). Values that
// are no markers at all are left to the readers.
KvoJson kvoTeamMapWithinLead(const KvoJson& team, double nowSeconds);

// A copy of a state map from another device (a team package, a standalone copy): its teams as
// kvoTeamMapWithinLead brings them, and its own change markers (teams_ts, teamsModified,
// lastModified, server_ts) likewise.
KvoJson kvoStateMapWithinLead(const KvoJson& state, double nowSeconds);
