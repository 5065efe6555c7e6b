#pragma once

#include "kvo_json.h"

#include <QByteArray>

#include <optional>

// The one fixed text form of a JSON value for hashing and for comparing across hosts:
// compact, keys in their stored order, short escapes for \b \t \n \f \r, \u00xx (lower-case hex)
// for the other control characters, everything else as UTF-8; integers as integers; reals as the
// shortest text that reads back to the same value, ".0" on whole reals, exponent form only below
// 1e-6 or from 1e21 on ("1e-7", "1e+21").
// A value holding a non-finite real has no such form: the result is empty then.
std::optional<QByteArray> kvoCanonicalJson(const KvoJson& value);

// The real number alone, in the same form (nullopt for NaN and the infinities).
std::optional<QByteArray> kvoCanonicalReal(double value);
