#pragma once

#include "cut_studio/kvo_cut_studio_timeline_painter.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>

class QPainter;

// The layers of the cut studio's timeline canvas, each drawn on its own, so that the direct painter
// draws them all per frame and the cached renderer keeps the ones that move with the song in tiles.

// A stretch of the timeline on the painter: times in milliseconds, x from 0 to width. On the canvas
// the stretch is the visible window; a tile shows another stretch at the canvas's scale.
struct KvoTimelineFrame {
    double width = 0;
    double height = 0;
    bool compact = false;
    double window = 1;       // ms shown by the whole canvas (the zoom)
    double span = 1;         // ms shown from x 0 to width
    double visibleStart = 0; // ms at x 0
    double visibleEnd = 0;   // ms at x width
    double duration = 0;     // ms
    bool durationKnown = false;
    double topBand = 0;
    double bottomBand = 0;
    double centreY = 0;
    double areaHeight = 0;

    double x(double timeMs) const;
    double bandBottom() const { return height - bottomBand; }
};

// The canvas's frame for its size and inputs.
KvoTimelineFrame kvoTimelineCanvasFrame(const QSizeF& size, const KvoCutStudioTimelinePaint& in);

// How tall fills go to the painter: whole, or in runs of a few device rows each. Qt's raster engine
// hands a fill of 96 or more spans (about one per row) to its thread pool and waits for it; per
// frame that costs more than the fill.
enum class KvoTimelineFills { whole, rowRuns };

// Fills the rectangle, in runs of at most a few device rows for rowRuns (the painter's transform
// scales and translates only).
void kvoTimelineFillRect(QPainter& p, const QRectF& rect, const QColor& colour, KvoTimelineFills fills);

inline const QColor kvoTimelineBackground = QColor::fromRgba(0xB3090B0D);
inline const QColor kvoTimelineGreen = QColor::fromRgba(0xFF2DBF6C);
inline const QColor kvoTimelineCyan = QColor::fromRgba(0xFF60D5E8);
// The waveform's colours left (played) and right (upcoming) of the playhead.
QColor kvoTimelinePlayedBarColour();
QColor kvoTimelineUpcomingBarColour();

// The corner radius of the canvas.
double kvoTimelineCornerRadius(bool compact);

void kvoPaintTimelineGridLines(QPainter& p, const KvoTimelineFrame& f, KvoTimelineFills fills);
void kvoPaintTimelineGridLabels(QPainter& p, const KvoTimelineFrame& f);

// The waveform with its bars at fixed places on the canvas (bar i at kvoTimelineBarX), each
// coloured by its side of the centre. False when there is nothing to draw (no peaks, unknown
// duration).
bool kvoPaintTimelineCanvasBars(QPainter& p, const KvoTimelineFrame& f, const std::optional<QList<double>>& peaks);
// The waveform with its bars at fixed places in the song: bar j centred on j x step + width / 2
// pixels from the song's start at the canvas's scale; `songPxAtZero` is that pixel at x 0.
void kvoPaintTimelineSongBars(QPainter& p, const KvoTimelineFrame& f, const QList<double>& peaks,
                              double songPxAtZero, const QColor& colour, KvoTimelineFills fills);
// The flat line drawn where there is no waveform.
void kvoPaintTimelineCentreLine(QPainter& p, const KvoTimelineFrame& f);

void kvoPaintTimelineCutBands(QPainter& p, const KvoTimelineFrame& f, const KvoSegmentList& cuts,
                              KvoTimelineFills fills);
void kvoPaintTimelineEightCounts(QPainter& p, const KvoTimelineFrame& f, const KvoCutStudioTimelinePaint& in,
                                 KvoTimelineFills fills);
void kvoPaintTimelineCutLabels(QPainter& p, const KvoTimelineFrame& f, const KvoSegmentList& cuts,
                               bool withAnchors);
void kvoPaintTimelineCue(QPainter& p, const KvoTimelineFrame& f, std::optional<std::int64_t> cue,
                         KvoTimelineFills fills);
void kvoPaintTimelineOutsideSong(QPainter& p, const KvoTimelineFrame& f, KvoTimelineFills fills);
void kvoPaintTimelinePlayhead(QPainter& p, const KvoTimelineFrame& f);
// Half the width of what the playhead covers around the centre.
double kvoTimelinePlayheadReach(bool compact);

// Clears everything outside the rounded canvas, corner by corner for rowRuns.
void kvoCutTimelineCorners(QPainter& p, const KvoTimelineFrame& f, KvoTimelineFills fills);
