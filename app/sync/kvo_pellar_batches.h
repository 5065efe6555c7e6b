#pragma once

#include "util/kvo_json.h"

#include <QtGlobal>

#include <vector>

// Splits the events, in their order, into requests of at most maxEvents events whose compact JSON
// texts add up to at most maxBytes; an event larger than maxBytes goes alone.
std::vector<std::vector<KvoJson>> kvoSplitPellarBatch(std::vector<KvoJson> events, int maxEvents,
                                                      qint64 maxBytes);
