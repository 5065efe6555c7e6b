#pragma once

#include <QString>

#include <cstdint>

// The geometry of the cut studio's timeline: the window around the fixed centre playhead, where a
// tap or a drag lands, and the grid, bars and labels the canvas draws. Positions and durations are
// whole microseconds (a duration of 0 or less is unknown); painter times are milliseconds as reals.

inline constexpr int kvoTimelineZoomMin = -3;
inline constexpr int kvoTimelineZoomMax = 4;

// The visible window at a zoom level: 40 s (compact 24 s) times 1.5 to the power -level, clamped to
// 6..120 s and rounded to whole milliseconds.
std::int64_t kvoCutStudioTimelineWindow(int zoomLevel, bool compact);

// Below 0 gives 0; beyond a known duration gives the duration.
std::int64_t kvoTimelineClampPosition(std::int64_t position, std::int64_t duration);

// The time under x of a canvas `width` wide whose centre shows `base`: the base plus the window's
// share of the distance from the centre, in whole milliseconds, clamped into the track. 0 with an
// unknown duration or no width.
std::int64_t kvoTimelinePositionAtX(std::int64_t base, std::int64_t window, double x, double width,
                                    std::int64_t duration);

// The time a drag from startX to x shows: the song follows the finger, so moving right goes back
// in time; the whole width moves by one window. Clamped into the track.
std::int64_t kvoTimelineDragPosition(std::int64_t startPosition, double startX, double x, double width,
                                     std::int64_t window, std::int64_t duration);

// The grid step: the first of 1, 2, 4, 5, 10, 15, 30 and 60 s that is at least an eighth of the
// window, else 60 s.
double kvoTimelineGridStepMs(double windowMs);

// The x of a time on a canvas that shows [visibleStart, visibleStart + window].
double kvoTimelineX(double timeMs, double visibleStartMs, double windowMs, double width);

// The left edge of a grid label: 4 px right of its line, kept between 3 and max(3, W - w - 3).
double kvoTimelineGridLabelLeft(double lineX, double labelWidth, double width);

// Waveform bars: 2.5 px wide with a 1.7 px gap (compact 2.0 and 1.3); max(1, ceil(W / step)) of
// them, bar i at min(W, i x step + width / 2).
double kvoTimelineBarWidth(bool compact);
double kvoTimelineBarStep(bool compact);
int kvoTimelineBarCount(double width, bool compact);
double kvoTimelineBarX(int index, double width, bool compact);

// What a cut band shows: nothing below 22 px; a name chip while the window is at most 30 s, the
// trimmed name is not empty and the band is at least 72 px wide; else its number.
enum class KvoTimelineCutLabel { none, chip, number };
KvoTimelineCutLabel kvoTimelineCutLabelKind(double bandWidth, double windowMs, const QString& name);
