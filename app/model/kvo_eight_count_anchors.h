#pragma once

#include "util/kvo_json.h"

#include <QList>

#include <chrono>

// Marked "1" counts of a program, in whole milliseconds, ascending and without duplicates.
using KvoAnchorList = QList<std::chrono::milliseconds>;

// Reads stored anchors (seconds): only number entries count; each becomes whole milliseconds
// (rounded, halves away from zero); negative ones and duplicates are dropped; the result ascends.
// Anything that is not a list gives no anchors.
KvoAnchorList kvoReadEightCountAnchors(const KvoJson& value);

// Writes anchors as seconds (whole milliseconds / 1000, always reals), order kept.
KvoJson kvoWriteEightCountAnchors(const KvoAnchorList& anchors);
