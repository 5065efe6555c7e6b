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

// The team modified marker of a team map: the first of teamModified, modified, _modified and _ts
// that is present and not null decides; a number gives it, a text holding a real gives it, anything
// else gives none (the later keys are not tried then).
std::optional<double> kvoReadTeamModifiedMarker(const KvoJson& map);
