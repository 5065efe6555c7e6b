#pragma once

#include "util/kvo_json.h"

#include <QString>

#include <optional>

// Shared by the cut revision rules: the JSON form of a cut time inside a hashed list (a real, or
// null when absent) and the base-36 FNV-1a hash of a list's canonical text.
KvoJson kvoCutTimeJson(std::optional<double> seconds);
QString kvoCutHashBase36(const KvoJson& list);
// The canonical text of a list as a string, for ordering by UTF-16 code units.
QString kvoCutCanonicalText(const KvoJson& list);
