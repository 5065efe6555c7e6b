#pragma once

#include <QString>

#include <cstdint>

// The bytes free for this user on the disk that holds the folder (created first when missing, so
// the disk is the one the folder will be on); 0 when the disk cannot be read.
std::int64_t kvoFreeBytesOf(const QString& folder);
