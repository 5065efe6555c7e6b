#pragma once

#include "model/kvo_season_archive.h"
#include "store/kvo_preferences.h"
#include "util/kvo_ordered_set.h"

#include <QList>
#include <QString>

#include <optional>

// The host's device settings as the preferences store holds them, read with their defaults and
// clamps. The page applies them in one step (see KorvantoDesktopPageState::_loadDesktopSettings).
struct KvoDesktopSettings {
    int analyzerDelayMs = 0;
    QString specialTabataFolder{};
    QString specialSallyFolder{};
    bool startupViewBrimlo = false;
    bool startupFullscreenEnabled = true;
    bool startupIntroEnabled = true;
    int startupIntroVolume = 45;
    bool extraTracksExpanded = true;
    QString audioOutputDevice{};
    KvoOrderedSet pellarAutoConnectServerIds{};
    KvoOrderedSet pellarSelectedTeamIds{};
    KvoOrderedSet pellarDismissedSongVersions{};
    QList<KvoSeasonArchive> seasonArchives{};
    // Set when the season archive index could not be read; the entries read before stay.
    std::optional<QString> seasonArchivesError{};
    bool brimloForceMaxVolume = false;
    int extraTrackFadeOutSeconds = 3;
    int extraTrackPlayedThresholdPercent = 50;
    int extraTrackPlayedVisibleMinutes = 20;
};

// Reads the settings in their fixed order. Removes the old peer keys kvo_pellar_peer and
// kvo_pellar_peers from the store on the way (peers are no longer remembered between starts).
KvoDesktopSettings kvoReadDesktopSettings(KvoPreferences& preferences);

// A stored text list: entries trimmed, empty ones dropped, duplicates once, in stored order.
KvoOrderedSet kvoReadTrimmedTextSet(const KvoPreferences& preferences, const QString& key);

// The start-up view as stored: Brimlo exactly when the trimmed text is "brimlo".
bool kvoStartupViewIsBrimlo(const QString& stored);
