#pragma once

#include "util/kvo_clock.h"
#include "util/kvo_json.h"

#include <cstdint>
#include <optional>

// The time marker of team changes: the current time in whole milliseconds since the epoch (rounded
// down) divided by 1000, as a real.
double kvoNowMarker(const KvoClock& clock);
// The same marker for a given time in microseconds since the epoch.
double kvoMarkerFromMicros(std::int64_t micros);
// The marker of a local edit at the given time of a value whose marker was `stored`: the time's
// marker, but at least one millisecond after the stored one. A value taken from a host whose clock
// runs ahead is then still replaced by the next edit here, and peers (of any version) take it. A
// stored marker so far ahead that the next one would lie beyond kvoMarkerLeadLimitSeconds gives
// the time's marker: a stamp never runs further ahead of the clock than that.
double kvoLocalEditMarker(std::int64_t nowMicros, std::optional<double> stored);

// The team modified marker of a team map: the first of teamModified, modified, _modified and _ts
// that is present and not null decides; a number gives it, a text holding a real gives it, anything
// else gives none (the later keys are not tried then).
std::optional<double> kvoReadTeamModifiedMarker(const KvoJson& map);
