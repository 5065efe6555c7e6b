#pragma once

#include <QString>

#include <cstdint>

// Base 36 with the digits 0-9a-z, no leading zeros, "0" for zero, a leading "-" for negatives.
QString kvoBase36(std::int64_t value);
QString kvoBase36(std::uint64_t value);
