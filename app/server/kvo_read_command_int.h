#pragma once

#include "util/kvo_json.h"

// An integer from a command or state value: a number rounded to the nearest integer (halves away
// from zero, beyond the int range clamped to it); any other value's text form parsed as an
// integer (a missing value gives the empty text); the fallback when that fails.
int kvoReadCommandInt(const KvoJson& value, int fallback);

// The integer argument under `key` of a command object, read as above; the fallback when the key is
// missing.
int kvoCommandInt(const KvoJson& command, const char* key, int fallback);
