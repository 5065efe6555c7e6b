#pragma once

#include "store/kvo_preferences.h"
#include "util/kvo_clock.h"
#include "util/kvo_random.h"

#include <QString>

// This host's Pellar server id: the trimmed text under kvo_pellar_server_id when there is one;
// otherwise a new id "kvo-<milliseconds since the epoch in base 36>-<random below 36^4 in base 36>",
// stored under that key before it is returned.
QString kvoLoadOrCreatePellarServerId(KvoPreferences& preferences, const KvoClock& clock, KvoRandom& random);
