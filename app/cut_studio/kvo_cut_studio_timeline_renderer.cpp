#include "kvo_cut_studio_timeline_renderer.h"

#include "cut_studio/kvo_cut_studio_timeline_geometry.h"
#include "cut_studio/kvo_cut_studio_timeline_layers.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

// Tiles are this many device pixels wide: a 1920 px canvas shows four or five of a layer, and
// playing at the widest zoom needs a new one about every ten seconds.
constexpr std::int64_t timelineTileWidth = 512;
// Logical pixels painted beyond each side of a tile, so that what reaches into it from just outside
// (a bar, a count's digit, a block number) is in it too.
constexpr double timelineTileMargin = 48;
// Device rows per clip band where a cached image is painted with strokes and small shapes.
constexpr int timelineBandRows = 24;

std::int64_t floorDiv(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

// Lets the painter draw in whole device pixels from the canvas's top-left corner: the world
// transform becomes the one that, with what the device adds (an image's pixel ratio), only shifts.
void drawInDevicePixels(QPainter& painter, const QTransform& device) {
    const QTransform added = painter.worldTransform().inverted() * device;
    const QTransform shift = QTransform::fromTranslate(std::round(device.dx()), std::round(device.dy()));
    painter.setWorldTransform(shift * added.inverted());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

template <typename List> bool sameOptionalList(const std::optional<List>& a, const std::optional<List>& b) {
    return a.has_value() == b.has_value() && (!a || a->isSharedWith(*b));
}

} // namespace

bool KvoCutStudioTimelineRenderer::TileInputs::sameCanvas(const TileInputs& other) const {
    return size == other.size && devicePixelRatio == other.devicePixelRatio && compact == other.compact;
}

bool KvoCutStudioTimelineRenderer::TileInputs::sameBars(const TileInputs& other) const {
    return sameCanvas(other) && windowDuration == other.windowDuration && duration == other.duration &&
           sameOptionalList(peaks, other.peaks) && anchors.isEmpty() == other.anchors.isEmpty();
}

bool KvoCutStudioTimelineRenderer::TileInputs::sameCounts(const TileInputs& other) const {
    return sameCanvas(other) && windowDuration == other.windowDuration && duration == other.duration &&
           anchors.isSharedWith(other.anchors) && contentStart == other.contentStart;
}

KvoCutStudioTimelineRenderer::KvoCutStudioTimelineRenderer() = default;

KvoCutStudioTimelineRenderer::~KvoCutStudioTimelineRenderer() = default;

KvoCutStudioTimelineRenderer::Tiles& KvoCutStudioTimelineRenderer::tilesOf(Layer layer) {
    switch (layer) {
    case Layer::playedBars:
        return m_playedBars;
    case Layer::upcomingBars:
        return m_upcomingBars;
    case Layer::flat:
        return m_flat;
    case Layer::eightCounts:
        break;
    }
    return m_eightCounts;
}

const QImage& KvoCutStudioTimelineRenderer::tile(Layer layer, std::int64_t index,
                                                 const KvoCutStudioTimelinePaint& in) {
    Tiles& tiles = tilesOf(layer);
    if (const auto found = tiles.find(index); found != tiles.end()) {
        return found->second;
    }
    const double ratio = m_inputs.devicePixelRatio;
    const int deviceHeight = static_cast<int>(std::ceil(m_inputs.size.height() * ratio));
    QImage image(static_cast<int>(timelineTileWidth), deviceHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(layer == Layer::eightCounts ? QColor(Qt::transparent) : kvoTimelineBackground);

    // The tile's stretch of the song at the canvas's scale, with a margin on each side.
    KvoTimelineFrame f = kvoTimelineCanvasFrame(m_inputs.size, in);
    const double pixelsPerMs = f.width / f.window;
    const double songPxAtZero = static_cast<double>(index * timelineTileWidth) / ratio - timelineTileMargin;
    f.width = static_cast<double>(timelineTileWidth) / ratio + 2 * timelineTileMargin;
    f.span = f.width / pixelsPerMs;
    f.visibleStart = songPxAtZero / pixelsPerMs;
    f.visibleEnd = f.visibleStart + f.span;

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(ratio, ratio);
    painter.translate(-timelineTileMargin, 0);
    constexpr auto runs = KvoTimelineFills::rowRuns;
    switch (layer) {
    case Layer::playedBars:
    case Layer::upcomingBars:
        kvoPaintTimelineGridLines(painter, f, runs);
        kvoPaintTimelineSongBars(painter, f, *in.peaks, songPxAtZero,
                                 layer == Layer::playedBars ? kvoTimelinePlayedBarColour()
                                                            : kvoTimelineUpcomingBarColour(),
                                 runs);
        break;
    case Layer::flat:
        kvoPaintTimelineGridLines(painter, f, runs);
        kvoPaintTimelineCentreLine(painter, f);
        break;
    case Layer::eightCounts: {
        // Digits and block numbers are small; the lines go in runs.
        kvoPaintTimelineEightCounts(painter, f, in, runs);
        break;
    }
    }
    painter.end();
    return tiles.emplace(index, std::move(image)).first->second;
}

void KvoCutStudioTimelineRenderer::blit(QPainter& painter, Layer layer, std::int64_t songColumn, int from,
                                        int to, const KvoCutStudioTimelinePaint& in) {
    for (int column = from; column < to;) {
        const std::int64_t songAt = songColumn + column;
        const std::int64_t index = floorDiv(songAt, timelineTileWidth);
        const auto inTile = static_cast<int>(songAt - index * timelineTileWidth);
        const int width = std::min(to - column, static_cast<int>(timelineTileWidth) - inTile);
        const QImage& image = tile(layer, index, in);
        painter.drawImage(QRectF(column, 0, width, image.height()), image,
                          QRectF(inTile, 0, width, image.height()));
        column += width;
    }
}

void KvoCutStudioTimelineRenderer::trim(std::int64_t songColumn, int deviceWidth) {
    const std::int64_t first = floorDiv(songColumn, timelineTileWidth) - 1;
    const std::int64_t last = floorDiv(songColumn + deviceWidth - 1, timelineTileWidth) + 1;
    for (Tiles* tiles : {&m_playedBars, &m_upcomingBars, &m_flat, &m_eightCounts}) {
        std::erase_if(*tiles, [first, last](const auto& entry) { return entry.first < first || entry.first > last; });
    }
}

const QImage& KvoCutStudioTimelineRenderer::playhead(const KvoCutStudioTimelinePaint& in) {
    if (!m_playhead.isNull()) {
        return m_playhead;
    }
    const double ratio = m_inputs.devicePixelRatio;
    const KvoTimelineFrame f = kvoTimelineCanvasFrame(m_inputs.size, in);
    const double reach = kvoTimelinePlayheadReach(f.compact) + 2;
    m_playheadLeft = static_cast<int>(std::floor((f.width / 2 - reach) * ratio));
    const int right = static_cast<int>(std::ceil((f.width / 2 + reach) * ratio));
    const int deviceHeight = static_cast<int>(std::ceil(f.height * ratio));
    m_playhead = QImage(right - m_playheadLeft, deviceHeight, QImage::Format_ARGB32_Premultiplied);
    m_playhead.fill(Qt::transparent);
    QPainter painter(&m_playhead);
    painter.setRenderHint(QPainter::Antialiasing);
    // Painted in bands of a few rows, each clipped in device pixels before the canvas's transform.
    for (int top = 0; top < deviceHeight; top += timelineBandRows) {
        painter.resetTransform();
        painter.setClipRect(QRect(0, top, m_playhead.width(), timelineBandRows));
        painter.translate(-m_playheadLeft, 0);
        painter.scale(ratio, ratio);
        kvoPaintTimelinePlayhead(painter, f);
    }
    painter.end();
    return m_playhead;
}

void KvoCutStudioTimelineRenderer::paint(QPainter& painter, const QSizeF& size,
                                         const KvoCutStudioTimelinePaint& in) {
    if (!(size.width() > 0) || !(size.height() > 0)) {
        return;
    }
    const QTransform device = painter.deviceTransform();
    const double ratio = device.m11();
    if (device.type() > QTransform::TxScale || !(ratio > 0) || device.m22() != ratio) {
        kvoPaintCutStudioTimeline(painter, size, in);
        return;
    }
    TileInputs next{.size = size,
                    .devicePixelRatio = ratio,
                    .compact = in.compact,
                    .windowDuration = in.windowDuration,
                    .duration = in.duration,
                    .peaks = in.peaks,
                    .anchors = in.anchors,
                    .contentStart = in.contentStart};
    if (!m_inputs.sameBars(next)) {
        m_playedBars.clear();
        m_upcomingBars.clear();
        m_flat.clear();
    }
    if (!m_inputs.sameCounts(next)) {
        m_eightCounts.clear();
    }
    if (!m_inputs.sameCanvas(next)) {
        m_playhead = QImage();
    }
    m_inputs = std::move(next);

    const KvoTimelineFrame f = kvoTimelineCanvasFrame(size, in);
    const double pixelsPerMs = f.width / f.window;
    const auto deviceWidth = static_cast<int>(std::ceil(f.width * ratio));
    // The song's device pixel at the canvas's left edge.
    const auto songColumn = static_cast<std::int64_t>(std::llround(f.visibleStart * pixelsPerMs * ratio));
    constexpr auto runs = KvoTimelineFills::rowRuns;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setClipRect(QRectF(0, 0, f.width, f.height));

    // Tiles are copied pixel for pixel: no scaling, so no filtering either.
    painter.save();
    drawInDevicePixels(painter, device);
    const bool bars = in.peaks && !in.peaks->isEmpty() && f.durationKnown;
    if (bars) {
        // Bars whose centre lies left of the canvas's centre are played: the split runs between the
        // last of them and the first upcoming one, whose left edge is at its index times the step.
        const double step = kvoTimelineBarStep(f.compact);
        const double half = kvoTimelineBarWidth(f.compact) / 2;
        const double songPxAtLeft = static_cast<double>(songColumn) / ratio;
        const double firstUpcoming = std::ceil((f.width / 2 + songPxAtLeft - half) / step);
        const double splitAt = std::floor(firstUpcoming * step * ratio - static_cast<double>(songColumn));
        const int split = static_cast<int>(std::clamp(splitAt, 0.0, static_cast<double>(deviceWidth)));
        blit(painter, Layer::playedBars, songColumn, 0, split, in);
        blit(painter, Layer::upcomingBars, songColumn, split, deviceWidth, in);
    } else {
        blit(painter, Layer::flat, songColumn, 0, deviceWidth, in);
    }
    painter.restore();

    kvoPaintTimelineGridLabels(painter, f);
    if (f.durationKnown) {
        kvoPaintTimelineCutBands(painter, f, in.cuts, runs);
    }
    if (!in.anchors.isEmpty() && f.durationKnown) {
        painter.save();
        drawInDevicePixels(painter, device);
        blit(painter, Layer::eightCounts, songColumn, 0, deviceWidth, in);
        painter.restore();
    }
    if (f.durationKnown) {
        kvoPaintTimelineCutLabels(painter, f, in.cuts, !in.anchors.isEmpty());
    }
    kvoPaintTimelineCue(painter, f, in.cue, runs);
    kvoPaintTimelineOutsideSong(painter, f, runs);

    painter.save();
    drawInDevicePixels(painter, device);
    const QImage& head = playhead(in);
    painter.drawImage(QPointF(m_playheadLeft, 0), head);
    painter.restore();

    kvoCutTimelineCorners(painter, f, runs);
    painter.restore();
    trim(songColumn, deviceWidth);
}
