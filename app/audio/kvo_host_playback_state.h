#pragma once

#include "util/kvo_ordered_map.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// The preferences of the extra tracks' settings.
inline const QString kvoExtraTrackFadeOutSecondsKey = QStringLiteral("kvo_extra_track_fade_out_seconds");
inline const QString kvoExtraTrackPlayedThresholdPercentKey =
    QStringLiteral("kvo_extra_track_played_threshold_percent");
inline const QString kvoExtraTrackPlayedVisibleMinutesKey = QStringLiteral("kvo_extra_track_played_visible_minutes");

// The transport state the page shows, publishes and saves: what plays where, the volumes and the
// extra-track settings. The playback keeps it current; the page's state applier and team
// selection set it from a document or a new team, then rebuild. Times are microseconds.
struct KvoHostPlaybackState {
    int _volMain = 100;
    int _volCz = 100;
    QString _czRepeat = QStringLiteral("Infinity");
    bool _mainPlaying = false;
    bool _extraTrackPlaying = false;
    bool _isCzPlaying = false;
    std::optional<QString> _activeOverlay{};
    bool _specialPlaying = false;
    QStringList _specialTracks{};
    int _specialIndex = 0;
    int _volTabata = 50;
    int _volSally = 50;
    int _extraTrackFadeOutSeconds = 3;
    int _extraTrackPlayedThresholdPercent = 50;
    int _extraTrackPlayedVisibleMinutes = 20;
    QString _audioOutputDevice{};
    std::int64_t _mainPosition = 0;
    std::int64_t _mainDuration = 0;
    std::int64_t _extraTrackPosition = 0;
    std::int64_t _extraTrackDuration = 0;
    std::int64_t _czPosition = 0;
    std::int64_t _czDuration = 0;
    std::int64_t _specialPosition = 0;
    std::int64_t _specialDuration = 0;
    std::optional<int> _activeCutIndex{};
    std::optional<QString> _activeExtraTrackId{};
    KvoOrderedMap<std::int64_t> _playedExtraTracks{}; // extra-track id -> time it was marked played
    std::optional<double> _activeCutStart{};
    std::optional<double> _activeCutEnd{};
    std::optional<QString> _loadedMainPath{};
    // Why the current team's main track cannot be played (its German error); none while it can or
    // before it was tried. The deck shows it instead of the ready line.
    std::optional<QString> _mainTrackError{};
    std::optional<QString> _loadedCzPath{};
    int _analyzerDelayMs = 0;
};
