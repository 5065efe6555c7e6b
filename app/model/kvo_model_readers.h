#pragma once

#include "util/kvo_json.h"

#include <QString>

#include <optional>

// The lenient readers of the team records; other readers of team data use them too. None of them
// fails, and none yields a number that is not finite.

// Seconds: a number, or a text holding a real where a decimal comma counts as a point ("12,5").
std::optional<double> kvoReadSeconds(const KvoJson& value);

// A marker or epoch in seconds: a number, or a text holding a real (no comma form).
std::optional<double> kvoReadMarkerValue(const KvoJson& value);

// A volume 0..100: a number rounded (halves away from zero), or a text holding an integer; the
// fallback when neither gives a value; the result clamped to 0..100.
int kvoReadVolumeValue(const KvoJson& value, int fallback);

// A count >= 0: a number rounded, or the value's text form holding an integer; 0 when missing,
// unparsable or negative. Counts beyond the int range stop at its maximum.
int kvoReadNonNegativeInt(const KvoJson& value);

// "extended" when the value's trimmed, lower-case text is "extended", else "compact".
QString kvoNormalizeTeamMusicSetup(const KvoJson& value);
