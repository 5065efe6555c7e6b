#include "kvo_team_modified_marker.h"

#include "kvo_marker_lead.h"
#include "kvo_model_readers.h"
#include "util/kvo_lenient.h"

#include <algorithm>
#include <cmath>

double kvoNowMarker(const KvoClock& clock) {
    return kvoMarkerFromMicros(clock.nowMicros());
}

double kvoMarkerFromMicros(std::int64_t micros) {
    // Rounded down also before the epoch.
    const std::int64_t millis = micros / 1000 - (micros % 1000 < 0 ? 1 : 0);
    return static_cast<double>(millis) / 1000.0;
}

double kvoLocalEditMarker(std::int64_t nowMicros, std::optional<double> stored) {
    const double now = kvoMarkerFromMicros(nowMicros);
    if (!stored || !std::isfinite(*stored)) {
        return now;
    }
    // The stored marker's millisecond (rounded, as markers are written) and one more; a stored
    // marker from a clock that was wrong is not followed beyond the lead limit.
    const double after = (std::round(*stored * 1000.0) + 1.0) / 1000.0;
    return kvoMarkerBeyondLead(after, now) ? now : std::max(now, after);
}

std::optional<double> kvoReadTeamModifiedMarker(const KvoJson& map) {
    for (const char* key : {"teamModified", "modified", "_modified", "_ts"}) {
        const KvoJson& value = kvoField(map, key);
        if (!value.is_null()) {
            return kvoReadMarkerValue(value);
        }
    }
    return std::nullopt;
}
