#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// What the host leaves free on the disk of its data and library: uploads, received packages and
// imported media stop short of it, so that the state file can always still be saved.
inline constexpr std::int64_t kvoDiskReserveBytes = std::int64_t{512} << 20;

// The bytes free for this user on the disk that holds the folder (created first when missing, so
// the disk is the one the folder will be on); 0 when the disk cannot be read.
std::int64_t kvoFreeBytesOf(const QString& folder);

// Asks for the free bytes of a folder's disk: kvoFreeBytesOf, or a fake in tests.
using KvoFreeSpaceProbe = std::function<std::int64_t(const QString& folder)>;
