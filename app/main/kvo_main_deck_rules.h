#pragma once

#include "model/kvo_team.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

// The decisions of the main deck (PlayerPanel, MainDeckScreen, MainDeckControls and the seek bar,
// jump field and eight-count badge inside it). Times are whole milliseconds unless named otherwise.

// Progress 0..1: position / duration when the duration has at least 1 ms, clamped; else 0.
double kvoMainDeckProgress(std::int64_t positionMs, std::int64_t durationMs);
// Duration - position while the position is below the duration, else 0.
std::int64_t kvoMainDeckRemainingMs(std::int64_t positionMs, std::int64_t durationMs);
// The team has a main track: its track reference, trimmed, is not empty.
bool kvoMainDeckHasTrack(const std::optional<KvoTeam>& team);
// The name the deck shows for a team with a track: the active program's name when two or more
// resolved programs have a track, else the team's name; trimmed (may be empty).
QString kvoMainDeckTrackName(const KvoTeam& team);
// The deck's title for a team with or without a track.
QString kvoMainDeckTitle(const std::optional<KvoTeam>& team, bool english);
// "Bereit" or "Bereit · 3:00"; the duration in microseconds (below 1 µs: no time). A track that
// cannot be played shows its error instead.
QString kvoMainDeckReadyLine(std::int64_t durationMicros, bool english, const QString& trackError = {});
// The eight-count badge is shown instead of the jump field.
bool kvoMainDeckBadgeShown(bool badgeEnabled, bool seekable, bool hasTrack, std::int64_t durationMs,
                           int anchorCount);
// Reset is possible: the count track does not play, nothing else plays and the position is above 0.
bool kvoMainDeckResetPossible(bool czPlaying, bool busy, std::int64_t positionMs);
bool kvoMainDeckPlayEnabled(bool canPlay, bool busy, bool czPlaying);
bool kvoMainDeckPauseEnabled(bool busy, bool czPlaying);
// Seek bar release at v (clamped 0..1): whole milliseconds of the duration times v, halves away from 0.
std::int64_t kvoScrubberTargetMs(std::int64_t durationMs, double value);
// The jump field's target for a parsed time: clamped to 0..duration when the duration is at least
// 1 ms, else 0.
std::int64_t kvoSeekFieldTargetMs(std::int64_t parsedMs, std::int64_t durationMs);
// What the jump field keeps of a typed or pasted text: digits and ":" only, at most 8 characters.
QString kvoSeekFieldFilter(const QString& text);
constexpr int kvoSeekFieldMaxLength = 8;

// The display block given more height than its content needs (the remote's upright player panel
// hands it the room its card has left): the factor its content grows by, so that it reads from
// further away. As far as the block's height allows within its padding, at most 2, and only while
// the content keeps at least kvoMainDeckDisplayReferenceWidth of width; 1 when there is no room to
// grow. The content's height is measured with its wrapping text laid out at the reference width,
// the narrowest the grown content gets: a height taken at the width the factor gives would change
// the factor that gives the width.
double kvoMainDeckDisplayScale(double blockWidth, double blockHeight, double contentHeight);
constexpr double kvoMainDeckDisplayPadding = 14;
constexpr double kvoMainDeckDisplayReferenceWidth = 300;

// What the views get of a team (the remote builds the same map from its teams): id, name,
// category, track, czTrack, pauseResetMode, hasTrack, hasCzTrack, trackName, anchorsMs (the "1"
// anchors of the active program), programs [{id, name}] (resolved), activeProgramId, musicSetup,
// segments [{name, start, end, syncId}] (seconds, null when unset) and extraTracks [{id, name, track}].
QVariantMap kvoTeamViewMap(const KvoTeam& team);
// What a row of the library's team list gets of a team: id, name, category, programs [{id, name}]
// (resolved) and activeProgramId, as kvoTeamViewMap gives them. The list carries no cuts: it shows
// none, and the whole library's cuts would be made into script objects at every change.
QVariantMap kvoTeamListViewMap(const KvoTeam& team);
// A team view map as the views hand it back: a map, or a script object made from one; none for null.
std::optional<QVariantMap> kvoTeamViewMapOf(const QVariant& team);

// The main deck's rules for the views. Stateless: one per engine. Teams cross as the maps of
// kvoTeamViewMap (null for no team); times as milliseconds.
class KvoMainDeckRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE double progress(double positionMs, double durationMs) const;
    Q_INVOKABLE double remainingMs(double positionMs, double durationMs) const;
    Q_INVOKABLE bool hasTrack(const QVariant& team) const;
    Q_INVOKABLE QString title(const QVariant& team, bool english) const;
    Q_INVOKABLE QString readyLine(double durationMs, bool english, const QString& trackError = {}) const;
    Q_INVOKABLE bool badgeShown(bool badgeEnabled, bool seekable, const QVariant& team,
                                double durationMs) const;
    Q_INVOKABLE bool canPlay(const QVariant& team, bool mainBusy) const;
    Q_INVOKABLE bool resetPossible(bool czPlaying, bool busy, double positionMs) const;
    Q_INVOKABLE bool playEnabled(bool canPlay, bool busy, bool czPlaying) const;
    Q_INVOKABLE bool pauseEnabled(bool busy, bool czPlaying) const;
    Q_INVOKABLE double scrubberTargetMs(double durationMs, double value) const;
    // The target of a submitted text, or null when the text is not a time.
    Q_INVOKABLE QVariant seekFieldTargetMs(const QString& text, double durationMs) const;
    Q_INVOKABLE QString seekFieldFilter(const QString& text) const;
    Q_INVOKABLE int seekFieldMaxLength() const { return kvoSeekFieldMaxLength; }
    Q_INVOKABLE double displayScale(double blockWidth, double blockHeight, double contentHeight) const {
        return kvoMainDeckDisplayScale(blockWidth, blockHeight, contentHeight);
    }
    Q_INVOKABLE double displayReferenceWidth() const { return kvoMainDeckDisplayReferenceWidth; }
    // The title bar's trailing inset for a remote's right safe inset: half of it within 16..28, plus 6.
    Q_INVOKABLE double safeInsetBarPadding(double rightSafeInset) const;
    // The audio-sync corrected position the badge uses.
    Q_INVOKABLE double compensatedPositionMs(int delayMs, double durationMs, bool playing,
                                             double positionMs) const;
};
