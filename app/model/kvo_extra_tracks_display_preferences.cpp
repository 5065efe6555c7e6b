/*
 * Stores one flag under a fixed key; renaming the key would lose the saved choice and show the
 * section expanded again.
 */
#include "kvo_extra_tracks_display_preferences.h"

namespace {

const QString expandedKey = QStringLiteral("kvo_extra_tracks_expanded_v1");

} // namespace

bool KvoExtraTracksDisplayPreferences::read(const KvoPreferences& preferences) {
    return preferences.getBool(expandedKey).value_or(true);
}

bool KvoExtraTracksDisplayPreferences::save(KvoPreferences& preferences, bool expanded) {
    return preferences.setBool(expandedKey, expanded);
}
