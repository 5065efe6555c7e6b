#pragma once

#include "util/kvo_json.h"

#include <QString>

// The count-track repeat setting: "Infinity" for an absent value, "∞" or the word infinity in any
// letter case; otherwise an integer (1 when it does not parse) clamped to 1..5, as text.
QString kvoNormalizeCzRepeat(const KvoJson& value);
