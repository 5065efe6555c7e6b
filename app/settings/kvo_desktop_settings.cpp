/*
 * Reads the stored device settings into one KvoDesktopSettings value, with a fallback for what is
 * missing and a clamp for numbers out of range. The small readers handle one key each, while the
 * season archives are parsed from JSON and report failure through seasonArchivesError, so a
 * damaged index does not stop the other settings from loading.
 */
#include "kvo_desktop_settings.h"

#include "audio/kvo_extra_track_played_marks.h"
#include "model/kvo_extra_tracks_display_preferences.h"
#include "util/kvo_json.h"

#include <algorithm>
#include <exception>

namespace {

int readClampedInt(const KvoPreferences& preferences, const char* key, int fallback, int low, int high) {
    const qint64 value = preferences.getInt(QLatin1String(key)).value_or(fallback);
    // Clamping happens in 64 bits before the cast: a stored 5000000000 with a high of 2000 gives
    // 2000, where casting first would change the value.
    return static_cast<int>(std::clamp<qint64>(value, low, high));
}

QString readTrimmedText(const KvoPreferences& preferences, const char* key) {
    return preferences.getString(QLatin1String(key)).value_or(QString()).trimmed();
}

bool readBool(const KvoPreferences& preferences, const char* key, bool fallback) {
    return preferences.getBool(QLatin1String(key)).value_or(fallback);
}

void readSeasonArchives(const KvoPreferences& preferences, KvoDesktopSettings& settings) {
    const QString text = preferences.getString(QStringLiteral("kvo_season_archives")).value_or(QString());
    // A missing or blank index means no archives and sets no error.
    if (text.trimmed().isEmpty()) {
        return;
    }
    const KvoJsonResult parsed = kvoParseJson(text.toUtf8());
    if (!parsed.ok()) {
        settings.seasonArchivesError = parsed.error;
        return;
    }
    // Valid JSON that is not an array leaves the list empty, also without an error.
    if (!parsed.value->is_array()) {
        return;
    }
    // An exception from an entry ends the loop: if the third of five throws, the first two stay in
    // the list and the error text is set.
    try {
        for (const KvoJson& entry : *parsed.value) {
            if (entry.is_object()) {
                settings.seasonArchives.append(KvoSeasonArchive::fromJson(entry));
            }
        }
    } catch (const std::exception& error) {
        settings.seasonArchivesError = QString::fromUtf8(error.what());
    }
}

} // namespace

bool kvoStartupViewIsBrimlo(const QString& stored) {
    // The comparison is case-sensitive, so "Brimlo" does not match.
    return stored.trimmed() == QLatin1String("brimlo");
}

KvoOrderedSet kvoReadTrimmedTextSet(const KvoPreferences& preferences, const QString& key) {
    KvoOrderedSet result;
    for (const QString& entry : preferences.getStringList(key).value_or(QStringList())) {
        const QString trimmed = entry.trimmed();
        if (!trimmed.isEmpty()) {
            result.insert(trimmed);
        }
    }
    return result;
}

// The store is taken non-const because old keys are removed on the way. The fallbacks given here
// repeat the defaults of KvoDesktopSettings, so change both together.
KvoDesktopSettings kvoReadDesktopSettings(KvoPreferences& preferences) {
    KvoDesktopSettings settings;
    settings.analyzerDelayMs = readClampedInt(preferences, "kvo_analyzer_delay_ms", 0, 0, 2000);
    settings.specialTabataFolder = readTrimmedText(preferences, "kvo_special_tabata_folder");
    settings.specialSallyFolder = readTrimmedText(preferences, "kvo_special_sally_folder");
    settings.startupViewBrimlo =
        kvoStartupViewIsBrimlo(preferences.getString(QStringLiteral("kvo_startup_view")).value_or(QString()));
    settings.startupFullscreenEnabled = readBool(preferences, "kvo_startup_fullscreen_enabled", true);
    settings.startupIntroEnabled = readBool(preferences, "kvo_startup_intro_enabled", true);
    settings.startupIntroVolume = readClampedInt(preferences, "kvo_startup_intro_volume", 45, 0, 100);
    settings.extraTracksExpanded = KvoExtraTracksDisplayPreferences::read(preferences);
    settings.audioOutputDevice = readTrimmedText(preferences, "kvo_audio_output_device");
    preferences.remove(QStringLiteral("kvo_pellar_peer"));
    preferences.remove(QStringLiteral("kvo_pellar_peers"));
    settings.pellarAutoConnectServerIds =
        kvoReadTrimmedTextSet(preferences, QStringLiteral("kvo_pellar_auto_connect_server_ids_v1"));
    settings.pellarSelectedTeamIds =
        kvoReadTrimmedTextSet(preferences, QStringLiteral("kvo_remote_standalone_team_ids"));
    settings.pellarDismissedSongVersions =
        kvoReadTrimmedTextSet(preferences, QStringLiteral("kvo_pellar_dismissed_song_versions"));
    readSeasonArchives(preferences, settings);
    settings.brimloForceMaxVolume = readBool(preferences, "kvo_brimlo_force_max_volume", false);
    settings.extraTrackFadeOutSeconds =
        readClampedInt(preferences, "kvo_extra_track_fade_out_seconds", 3, 1, 10);
    const qint64 threshold =
        preferences.getInt(QStringLiteral("kvo_extra_track_played_threshold_percent")).value_or(50);
    // This wide clamp only makes the cast to int lossless; the normalizing function decides the
    // final percentage. A stored 5000 reaches it as 1000.
    settings.extraTrackPlayedThresholdPercent = kvoNormalizeExtraTrackPlayedThresholdPercent(
        static_cast<int>(std::clamp<qint64>(threshold, -1000, 1000)));
    // 20 is both the fallback and the upper limit, so a stored value can only shorten the time: 45
    // becomes 20 and 0 becomes 1.
    settings.extraTrackPlayedVisibleMinutes =
        readClampedInt(preferences, "kvo_extra_track_played_visible_minutes", 20, 1, 20);
    return settings;
}
