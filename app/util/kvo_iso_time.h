#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// ISO-8601 texts of time points held as microseconds since the epoch.

// The local date and time without offset: 2025-03-14T07:05:09.250 (milliseconds always,
// three more digits when the microseconds are not 0).
QString kvoIsoFromMicros(std::int64_t micros);

// Parses an ISO-8601 date and time (local without offset, or with Z or an offset); fractions
// beyond microseconds are cut. Absent when the text is no such time.
std::optional<std::int64_t> kvoMicrosFromIso(const QString& text);
