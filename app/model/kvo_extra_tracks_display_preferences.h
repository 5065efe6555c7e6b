#pragma once

#include "store/kvo_preferences.h"

// Whether the extra-track section of the cuts panel is expanded (kvo_extra_tracks_expanded_v1).
class KvoExtraTracksDisplayPreferences {
public:
    KvoExtraTracksDisplayPreferences() = delete;

    // Expanded unless a false is stored.
    static bool read(const KvoPreferences& preferences);
    // Returns whether the value reached the preferences file.
    static bool save(KvoPreferences& preferences, bool expanded);
};
