#pragma once

#include "kvo_json.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

// Small readers for JSON values of unknown shape: they never throw and never yield a number that
// is not finite. Every reader of stored or received documents builds on them.

// The value under key, or a null value when the map has no such key or is not a map at all.
const KvoJson& kvoField(const KvoJson& map, const char* key);

// A decimal real: optional sign, digits with an optional point, optional exponent; blanks around
// it are ignored. No NaN, no infinity, nothing that does not fit a double.
std::optional<double> kvoParseReal(std::string_view text);

// A decimal integer with optional sign; blanks around it are ignored; nothing beyond 64 bits.
std::optional<std::int64_t> kvoParseInteger(std::string_view text);

// A finite real from a JSON number or from a text holding a real; anything else is absent.
std::optional<double> kvoReadDouble(const KvoJson& value);

// Rounds to the nearest integer, halves away from zero; absent when not finite or beyond 64 bits.
std::optional<std::int64_t> kvoRoundHalfAwayFromZero(double value);

// The text form of a value: null gives the fallback, a text itself, a boolean "true" or "false",
// a number its decimal text (reals as 12.0, 12.5, 1e-7), a list or map its compact JSON.
QString kvoReadText(const KvoJson& value, const QString& fallback = QString());

// A boolean from true, 1, "true", "1", "yes" and false, 0, "false", "0", "no" (texts in any case,
// blanks ignored); anything else gives the fallback.
bool kvoReadBool(const KvoJson& value, bool fallback);
