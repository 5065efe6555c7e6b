#pragma once

#include "cut_studio/kvo_cut_studio_timeline_painter.h"

#include <QImage>
#include <QList>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>

class QPainter;

// Paints the cut studio's timeline as kvoPaintCutStudioTimeline does, for a canvas that paints
// every frame while the song plays. What moves with the song and changes only with the zoom, the
// size, the device pixel ratio or the song's data (background, time grid lines, waveform, eight-count
// grid) is painted once into tiles along the song and blitted per frame; grid labels, cuts, cue,
// shading and playhead are drawn over them. The waveform's bars keep their places in the song (they
// move with it instead of being measured again at fixed places on the canvas), so a frame equals
// the direct painter's where the window starts on a whole bar step. Every fill of a frame or a
// tile stays small enough that Qt's raster engine draws it on the calling thread.
class KvoCutStudioTimelineRenderer {
public:
    KvoCutStudioTimelineRenderer();
    ~KvoCutStudioTimelineRenderer();
    KvoCutStudioTimelineRenderer(const KvoCutStudioTimelineRenderer&) = delete;
    KvoCutStudioTimelineRenderer& operator=(const KvoCutStudioTimelineRenderer&) = delete;

    // Draws the canvas into [0, size]. A painter that rotates or shears gets the direct painter.
    void paint(QPainter& painter, const QSizeF& size, const KvoCutStudioTimelinePaint& paint);

private:
    // What the tiles were painted for.
    struct TileInputs {
        QSizeF size;
        double devicePixelRatio = 0;
        bool compact = false;
        std::int64_t windowDuration = 0;
        std::int64_t duration = 0;
        std::optional<QList<double>> peaks;
        QList<std::chrono::microseconds> anchors;
        std::optional<std::chrono::microseconds> contentStart;

        bool sameCanvas(const TileInputs& other) const;
        // Bars and grid lines depend on all but the anchors' places (only on whether there are any).
        bool sameBars(const TileInputs& other) const;
        // The eight-count grid depends on all but the levels.
        bool sameCounts(const TileInputs& other) const;
    };
    enum class Layer { playedBars, upcomingBars, flat, eightCounts };
    using Tiles = std::map<std::int64_t, QImage>;

    Tiles& tilesOf(Layer layer);
    const QImage& tile(Layer layer, std::int64_t index, const KvoCutStudioTimelinePaint& in);
    // Blits columns [from, to) of the canvas, in device pixels, from the layer's tiles; the canvas's
    // column 0 shows the song's device pixel `songColumn`.
    void blit(QPainter& painter, Layer layer, std::int64_t songColumn, int from, int to,
              const KvoCutStudioTimelinePaint& in);
    // Drops tiles that lie beyond the neighbours of the shown ones.
    void trim(std::int64_t songColumn, int deviceWidth);
    const QImage& playhead(const KvoCutStudioTimelinePaint& in);

    TileInputs m_inputs;
    Tiles m_playedBars;
    Tiles m_upcomingBars;
    Tiles m_flat;
    Tiles m_eightCounts;
    QImage m_playhead;
    int m_playheadLeft = 0; // device column of the playhead image on the canvas
};
