/*
 * Draws the timeline canvas layer by layer onto a painter. A frame maps song milliseconds to x and
 * holds the vertical bands, and the layers turn their times into pixels through it, so layers
 * drawn with one frame line up. Layers share nothing but the painter: the caller's order decides
 * what covers what, and a layer may leave its own pen or font set for the next. Tall bands, lines
 * and bars can go through one fill helper that splits them into short runs. The corner cut erases
 * instead of painting, so it belongs after the layers it has to trim.
 */
#include "kvo_cut_studio_timeline_layers.h"

#include "audio/kvo_waveform_analysis.h"
#include "cut_studio/eight_count_grid.h"
#include "cut_studio/kvo_cut_studio_timeline_geometry.h"
#include "widgets/kvo_time_format.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QStaticText>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

const QColor timelineBlue = QColor::fromRgba(0xFF2196D3);
const QColor timelineViolet = QColor::fromRgba(0xFFB98CFF);
const QColor timelineAmber = QColor::fromRgba(0xFFFFB547);

// Device rows per fill of a run: an antialiased fill has up to three spans per row (two edge
// pixels and the run between), so 24 rows stay well below the 96 spans at which Qt's raster engine
// starts its thread pool.
constexpr int timelineRowsPerRun = 24;

// Replaces the colour's alpha instead of multiplying it, so an opacity of 0.18 gives the same
// result whatever alpha came in.
QColor withOpacity(QColor colour, double opacity) {
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

QFont timelineFont(double pixelSize, int weight) {
    QFont font;
    font.setPixelSize(static_cast<int>(pixelSize));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

// Draws text with its top-left corner at `topLeft`.
void drawTextAt(QPainter& p, const QFontMetricsF& metrics, QPointF topLeft, const QString& text) {
    // QPainter places text by its baseline, so the ascent is added to turn a top edge into one.
    p.drawText(QPointF(topLeft.x(), topLeft.y() + metrics.ascent()), text);
}

// The band of a cut on the frame, clamped to it; none when it is empty or outside.
std::optional<std::pair<double, double>> bandOf(const KvoTimelineFrame& f, const KvoSegment& cut) {
    // A missing start counts as the song's beginning and a missing end as the start, so a cut
    // without an end has no width and gives no band. Cut times are in seconds, the frame's in
    // milliseconds.
    const double start = cut.start().value_or(0.0);
    const double end = cut.end().value_or(start);
    const double x0 = f.x(start * 1000.0);
    const double x1 = f.x(end * 1000.0);
    // Tested before clamping, because a cut wholly off one side would otherwise collapse onto the
    // edge as a band of zero width.
    if (x1 <= 0 || x0 >= f.width || x0 >= x1) {
        return std::nullopt;
    }
    return std::make_pair(std::clamp(x0, 0.0, f.width), std::clamp(x1, 0.0, f.width));
}

QColor bandColour(qsizetype index) {
    // Callers pass the cut's place in the whole list, not among the visible ones, so a band and
    // its label agree and a cut keeps its colour as others scroll out of view.
    return index % 2 == 1 ? kvoTimelineGreen : timelineBlue;
}

// A vertical line with square caps (a pen's default), drawn as the rectangle it covers for rowRuns.
void verticalLine(QPainter& p, double x, double y0, double y1, const QColor& colour, double width,
                  KvoTimelineFills fills) {
    if (fills == KvoTimelineFills::whole) {
        p.setPen(QPen(colour, width));
        p.drawLine(QLineF(x, y0, x, y1));
        return;
    }
    // Square caps reach half the width past each end: a 1 px line from 0 to 100 becomes a
    // rectangle from -0.5 to 100.5.
    kvoTimelineFillRect(p, QRectF(x - width / 2, y0 - width / 2, width, y1 - y0 + width), colour, fills);
}

// One waveform bar centred on x, covering the song from x to x2; nothing outside the song.
void paintBar(QPainter& p, const KvoTimelineFrame& f, const QList<double>& peaks, double x, double x2,
              const QColor& colour, KvoTimelineFills fills) {
    const double barWidth = kvoTimelineBarWidth(f.compact);
    const double cap = barWidth / 2;
    // A bar is filled as rectangles: stroking or filling hundreds of curved shapes per frame costs
    // several times more. Its round caps, 1.25 px high, are drawn as narrower end pieces.
    const double capWidth = barWidth * 0.6;
    // Uses the span, not the window, because x runs from 0 to width over the span even where the
    // frame shows another stretch than the canvas does.
    const double t0 = f.visibleStart + x / f.width * f.span;
    const double t1 = f.visibleStart + x2 / f.width * f.span;
    // A bar that overlaps the song's start or end in part is still drawn; it is dropped once its
    // whole range lies outside.
    if (t1 < 0 || t0 > f.duration) {
        return;
    }
    // The level is asked for as fractions of the song, so the duration must be above 0. Both
    // callers return early when it is unknown.
    const double level = kvoWaveformVisualLevelForRange(peaks, t0 / f.duration, t1 / f.duration);
    // Silence still shows as a bar 2 px high before its caps. A level of 1 reaches 0.46 of the
    // area height to each side, 92 percent in all, which leaves some room for the caps.
    const double half = std::max(1.0, level * f.areaHeight * 0.46);
    kvoTimelineFillRect(p, QRectF(x - cap, f.centreY - half, barWidth, 2 * half), colour, fills);
    // The caps are about a pixel high, so they are filled directly even when the bar's body is
    // split into runs.
    p.fillRect(QRectF(x - capWidth / 2, f.centreY - half - cap, capWidth, cap), colour);
    p.fillRect(QRectF(x - capWidth / 2, f.centreY + half, capWidth, cap), colour);
}

} // namespace

double KvoTimelineFrame::x(double timeMs) const {
    return kvoTimelineX(timeMs, visibleStart, span, width);
}

KvoTimelineFrame kvoTimelineCanvasFrame(const QSizeF& size, const KvoCutStudioTimelinePaint& in) {
    KvoTimelineFrame f;
    f.width = size.width();
    f.height = size.height();
    f.compact = in.compact;
    // At least 1 ms, so that a window of 0 can't make the frame divide by zero when it maps a time
    // to x.
    f.window = static_cast<double>(std::max<std::int64_t>(1, in.windowDuration / 1000));
    f.span = f.window;
    // The position sits at the centre, so the start may be negative: at 10 s with a 40 s window, x
    // 0 shows -10,000 ms.
    f.visibleStart = static_cast<double>(in.position / 1000) - f.window / 2.0;
    f.visibleEnd = f.visibleStart + f.window;
    f.durationKnown = in.duration > 0;
    f.duration = static_cast<double>(in.duration) / 1000.0;
    f.topBand = in.compact ? 14 : 18;
    // Eight-count anchors need a taller bottom band, as the row of count digits is drawn there.
    if (in.anchors.isEmpty()) {
        f.bottomBand = in.compact ? 7 : 10;
    } else {
        f.bottomBand = in.compact ? 15 : 19;
    }
    // Needs both bands set first. At a height of 100 without anchors, not compact, the bars' area
    // runs from 18 to 90, centred on 54 and 72 high.
    f.centreY = (f.topBand + f.bandBottom()) / 2.0;
    f.areaHeight = f.bandBottom() - f.topBand;
    return f;
}

void kvoTimelineFillRect(QPainter& p, const QRectF& rect, const QColor& colour, KvoTimelineFills fills) {
    const QTransform device = p.deviceTransform();
    // Splitting by rows makes sense while rectangle edges stay parallel to device rows, so a
    // rotated or sheared painter gets the whole fill. The scale is divided by below and must be
    // positive.
    if (fills == KvoTimelineFills::whole || device.type() > QTransform::TxScale || !(device.m22() > 0)) {
        p.fillRect(rect, colour);
        return;
    }
    // Runs end on whole device rows, so together they cover each pixel as the whole fill does.
    const double scale = device.m22();
    const double shift = device.dy();
    double top = rect.top();
    const double bottom = rect.bottom();
    while (top < bottom) {
        // At scale 1 without a shift, a fill from 18.5 to 90 becomes 18.5 to 42, 42 to 66 and 66
        // to 90. The floor puts the inner joints on row edges; a joint inside a row would be
        // blended twice and show as a faint line in translucent fills.
        const double nextRow = std::floor(top * scale + shift) + timelineRowsPerRun;
        const double next = std::min(bottom, (nextRow - shift) / scale);
        // Rounding could leave the next edge no further than the current one, and the loop would
        // then not end.
        if (!(next > top)) {
            break;
        }
        p.fillRect(QRectF(rect.left(), top, rect.width(), next - top), colour);
        top = next;
    }
}

QColor kvoTimelinePlayedBarColour() {
    return withOpacity(kvoTimelineGreen, 0.82);
}

QColor kvoTimelineUpcomingBarColour() {
    return withOpacity(kvoTimelineCyan, 0.50);
}

double kvoTimelineCornerRadius(bool compact) {
    return compact ? 8 : 10;
}

void kvoPaintTimelineGridLines(QPainter& p, const KvoTimelineFrame& f, KvoTimelineFills fills) {
    // The step follows the window, not the span, so a frame showing another stretch gets the same
    // grid as the canvas at that zoom.
    const double step = kvoTimelineGridStepMs(f.window);
    const QColor colour = QColor::fromRgba(0x24FFFFFF);
    // Lines are multiples of the step counted from song time 0, so they travel with the song. From
    // -7,000 ms with a 5,000 ms step the first is at -5,000; lines before the song are drawn too,
    // though they get no label.
    for (double g = std::ceil(f.visibleStart / step) * step; g <= f.visibleEnd; g += step) {
        verticalLine(p, f.x(g), 0, f.height, colour, 1, fills);
    }
}

void kvoPaintTimelineGridLabels(QPainter& p, const KvoTimelineFrame& f) {
    const double step = kvoTimelineGridStepMs(f.window);
    const QFont font = timelineFont(f.compact ? 9 : 11, 800);
    const QFontMetricsF metrics(font);
    p.setFont(font);
    p.setPen(QPen(QColor::fromRgba(0xC4FFFFFF)));
    for (double g = std::ceil(f.visibleStart / step) * step; g <= f.visibleEnd; g += step) {
        // An unknown duration sets no upper limit, so labels then run on to the window's end.
        if (g < 0 || (f.durationKnown && g > f.duration)) {
            continue;
        }
        const double gx = f.x(g);
        const QString label = kvo::_formatTime(std::chrono::milliseconds(std::llround(g)));
        const double left = kvoTimelineGridLabelLeft(gx, metrics.horizontalAdvance(label), f.width);
        drawTextAt(p, metrics, QPointF(left, f.compact ? 2 : 3), label);
    }
}

bool kvoPaintTimelineCanvasBars(QPainter& p, const KvoTimelineFrame& f,
                                const std::optional<QList<double>>& peaks) {
    // False tells the caller that the waveform's place is still empty, so it can draw the centre
    // line there. The duration check also guards the division in paintBar.
    if (!peaks || peaks->isEmpty() || !f.durationKnown) {
        return false;
    }
    const int count = kvoTimelineBarCount(f.width, f.compact);
    const double step = kvoTimelineBarStep(f.compact);
    const QColor playedColour = kvoTimelinePlayedBarColour();
    const QColor upcomingColour = kvoTimelineUpcomingBarColour();
    for (int i = 0; i < count; ++i) {
        const double x = kvoTimelineBarX(i, f.width, f.compact);
        // The last bar may be centred on the right edge itself; its range is then cut to nothing
        // instead of reaching past the canvas.
        const double x2 = std::min(f.width, x + step);
        // The bars stand still here and the song moves beneath them, so a bar's colour depends
        // just on its side of the centre, where the playhead is.
        paintBar(p, f, *peaks, x, x2, x < f.width / 2 ? playedColour : upcomingColour, KvoTimelineFills::whole);
    }
    return true;
}

void kvoPaintTimelineSongBars(QPainter& p, const KvoTimelineFrame& f, const QList<double>& peaks,
                              double songPxAtZero, const QColor& colour, KvoTimelineFills fills) {
    if (peaks.isEmpty() || !f.durationKnown) {
        return;
    }
    const double step = kvoTimelineBarStep(f.compact);
    const double half = kvoTimelineBarWidth(f.compact) / 2;
    // The first bar whose right edge reaches x 0, up to the last whose left edge is before width.
    auto j = static_cast<std::int64_t>(std::floor((songPxAtZero - half) / step));
    for (;; ++j) {
        // A bar's place in the song depends on j alone, so frames of neighbouring stretches agree
        // on it. With a step of 4.2 and songPxAtZero at 100, bar 24 is centred on 100.8 + 1.25 -
        // 100 = 2.05.
        const double x = static_cast<double>(j) * step + half - songPxAtZero;
        if (x - half >= f.width) {
            break;
        }
        paintBar(p, f, peaks, x, x + step, colour, fills);
    }
}

void kvoPaintTimelineCentreLine(QPainter& p, const KvoTimelineFrame& f) {
    p.setPen(QPen(QColor::fromRgba(0x2AFFFFFF), 1));
    p.drawLine(QLineF(0, f.centreY, f.width, f.centreY));
}

void kvoPaintTimelineCutBands(QPainter& p, const KvoTimelineFrame& f, const KvoSegmentList& cuts,
                              KvoTimelineFills fills) {
    for (qsizetype i = 0; i < cuts.size(); ++i) {
        const auto band = bandOf(f, cuts[i]);
        if (!band) {
            continue;
        }
        const auto [x0, x1] = *band;
        const QColor colour = bandColour(i);
        // The fill is translucent, so grid and waveform drawn earlier show through it.
        kvoTimelineFillRect(p, QRectF(x0, f.topBand, x1 - x0, f.areaHeight), withOpacity(colour, 0.18), fills);
        p.setPen(QPen(withOpacity(colour, 0.82), 2));
        p.drawLine(QLineF(x0, f.topBand, x1, f.topBand));
    }
}

void kvoPaintTimelineEightCounts(QPainter& p, const KvoTimelineFrame& f, const KvoCutStudioTimelinePaint& in,
                                 KvoTimelineFills fills) {
    if (in.anchors.isEmpty() || !f.durationKnown) {
        return;
    }
    // Rounded outwards to whole milliseconds, so a marker right at either edge isn't lost to
    // rounding.
    const auto windowStart = KvoChronoMicros(static_cast<std::int64_t>(std::floor(f.visibleStart)) * 1000);
    const auto windowEnd = KvoChronoMicros(static_cast<std::int64_t>(std::ceil(f.visibleEnd)) * 1000);
    const QList<KvoEightCountMarker> markers = kvoBuildEightCountMarkers(
        in.anchors, in.contentStart, KvoChronoMicros(in.duration), windowStart, windowEnd);
    const double size = f.compact ? 7 : 9;
    const QFont oneFont = timelineFont(size, 900);
    const QFont countFont = timelineFont(size, 700);
    const QFontMetricsF oneMetrics(oneFont);
    const QColor oneLine = withOpacity(timelineViolet, 0.76);
    const double oneLineWidth = f.compact ? 1.2 : 1.6;
    const QColor countLine = withOpacity(timelineViolet, 0.24);
    const QPen oneText(timelineViolet);
    const QPen countText(withOpacity(Qt::white, 0.54));
    // The eight digits are laid out once per frame; a wide window has hundreds of counts.
    std::array<QStaticText, 8> digits;
    for (int count = 1; count <= 8; ++count) {
        QStaticText& digit = digits[count - 1];
        digit.setText(QString::number(count));
        digit.setTextFormat(Qt::PlainText);
        // Prepared with the font it is drawn with below; under a different font Qt would have to
        // lay the text out again.
        digit.prepare(QTransform(), count == 1 ? oneFont : countFont);
    }
    for (const KvoEightCountMarker& marker : markers) {
        const double mx = f.x(static_cast<double>(marker.position.count()) / 1000.0);
        const bool one = marker.count == 1;
        // Count 1 gets a stronger line over the full area, the other counts a faint one from the
        // centre down, so the start of each eight stands out.
        verticalLine(p, mx, one ? f.topBand : f.centreY, f.bandBottom(), one ? oneLine : countLine,
                     one ? oneLineWidth : 1, fills);

        // The clamp keeps the array index within 0 to 7 whatever count the marker carries.
        const int index = std::clamp(marker.count, 1, 8) - 1;
        const QStaticText& digit = digits[index];
        p.setFont(one ? oneFont : countFont);
        p.setPen(one ? oneText : countText);
        // Centred under its line and placed 1 px above the canvas's bottom edge, inside the band
        // reserved for anchors.
        p.drawStaticText(QPointF(mx - digit.size().width() / 2.0, f.height - 1 - digit.size().height()),
                         digit);
        if (one) {
            p.setFont(oneFont);
            // A marker flagged as extrapolated gets a fainter block number than the others.
            p.setPen(withOpacity(timelineViolet, marker.extrapolated ? 0.62 : 0.96));
            drawTextAt(p, oneMetrics, QPointF(mx + 3, f.topBand + 1),
                       QString::number(marker.blockNumber) + QLatin1Char('.'));
        }
    }
}

void kvoPaintTimelineCutLabels(QPainter& p, const KvoTimelineFrame& f, const KvoSegmentList& cuts,
                               bool withAnchors) {
    // With anchors the labels move down, because the block numbers of the eight counts occupy the
    // first pixels below the top band.
    const double line = f.topBand + (withAnchors ? 14 : 3);
    const QFont font = timelineFont(f.compact ? 8 : 10, 900);
    const QFontMetricsF metrics(font);
    p.setFont(font);
    for (qsizetype i = 0; i < cuts.size(); ++i) {
        const auto band = bandOf(f, cuts[i]);
        if (!band) {
            continue;
        }
        const auto [x0, x1] = *band;
        const double bandWidth = x1 - x0;
        // The width is that of the visible part, so a cut sliding off the canvas goes from chip to
        // number to no label.
        const KvoTimelineCutLabel kind = kvoTimelineCutLabelKind(bandWidth, f.window, cuts[i].name());
        if (kind == KvoTimelineCutLabel::none) {
            continue;
        }
        const QColor colour = bandColour(i);
        if (kind == KvoTimelineCutLabel::number) {
            const QString text =
                metrics.elidedText(QString::number(i + 1), Qt::ElideRight, std::max(8.0, bandWidth - 8));
            p.setPen(withOpacity(colour, 0.95));
            drawTextAt(p, metrics, QPointF(x0 + 4, line), text);
            continue;
        }
        const QString text =
            metrics.elidedText(cuts[i].name().trimmed(), Qt::ElideRight, std::max(8.0, bandWidth - 16));
        const double left = x0 + 8;
        const QRectF chip(left - 4, line - 2, metrics.horizontalAdvance(text) + 8, metrics.height() + 4);
        p.setPen(QPen(withOpacity(colour, 0.72), 1));
        p.setBrush(QColor::fromRgba(0xC20A0C10));
        p.drawRoundedRect(chip, 5, 5);
        // The brush would otherwise stay on the painter and fill shapes drawn later.
        p.setBrush(Qt::NoBrush);
        p.setPen(Qt::white);
        drawTextAt(p, metrics, QPointF(left, line), text);
    }
}

void kvoPaintTimelineCue(QPainter& p, const KvoTimelineFrame& f, std::optional<std::int64_t> cue,
                         KvoTimelineFills fills) {
    if (!cue) {
        return;
    }
    const double cx = f.x(static_cast<double>(*cue) / 1000.0);
    // Decided by the cue's centre, so line and marker disappear together once it leaves the frame.
    if (cx < 0 || cx > f.width) {
        return;
    }
    verticalLine(p, cx, 0, f.height, timelineAmber, f.compact ? 1.5 : 2.2, fills);
    const double k = f.compact ? 5 : 7;
    p.setPen(Qt::NoPen);
    p.setBrush(timelineAmber);
    // A triangle hanging from the top edge with its tip on the cue's line.
    p.drawPolygon(QPolygonF({QPointF(cx - k, 0), QPointF(cx + k, 0), QPointF(cx, k)}));
    p.setBrush(Qt::NoBrush);
}

void kvoPaintTimelineOutsideSong(QPainter& p, const KvoTimelineFrame& f, KvoTimelineFills fills) {
    const QColor shade = QColor::fromRgba(0x66000000);
    if (f.visibleStart < 0) {
        // From the left edge to song time 0: with -10,000 ms at x 0 and 40,000 ms across 800 px,
        // that is 200 px of shade.
        kvoTimelineFillRect(p, QRectF(QPointF(0, 0), QPointF(f.x(0), f.height)), shade, fills);
    }
    if (f.durationKnown && f.visibleEnd > f.duration) {
        kvoTimelineFillRect(p, QRectF(QPointF(f.x(f.duration), 0), QPointF(f.width, f.height)), shade, fills);
    }
}

// The dark knob is the widest part of the playhead: its radius of 6.5 exceeds half the 9 px
// shadow, and 5 exceeds half of 7 when compact. Widening another part beyond that means raising
// this value too.
double kvoTimelinePlayheadReach(bool compact) {
    return compact ? 5 : 6.5;
}

void kvoPaintTimelinePlayhead(QPainter& p, const KvoTimelineFrame& f) {
    const double cx = f.width / 2;
    const double shadow = f.compact ? 7 : 9;
    // Built from back to front: shadow, dark line, light line, then the knob. The 6 px dark line
    // leaves a rim of 1.7 px on each side of the 2.6 px light one, which keeps it readable over
    // bright bars.
    p.fillRect(QRectF(cx - shadow / 2, 0, shadow, f.height), QColor::fromRgba(0x52000000));
    p.setPen(QPen(QColor::fromRgba(0xD9000000), f.compact ? 4.5 : 6, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QLineF(cx, 0, cx, f.height));
    p.setPen(QPen(QColor::fromRgba(0xFFF7FAFC), f.compact ? 2.0 : 2.6, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QLineF(cx, 0, cx, f.height));
    const QPointF knob(cx, f.compact ? 4 : 5);
    const double knobRadius = kvoTimelinePlayheadReach(f.compact);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xE6000000));
    p.drawEllipse(knob, knobRadius, knobRadius);
    p.setBrush(kvoTimelineGreen);
    p.drawEllipse(knob, f.compact ? 3.3 : 4.5, f.compact ? 3.3 : 4.5);
    p.setBrush(Qt::NoBrush);
}

void kvoCutTimelineCorners(QPainter& p, const KvoTimelineFrame& f, KvoTimelineFills fills) {
    const double radius = kvoTimelineCornerRadius(f.compact);
    QPainterPath background;
    background.addRoundedRect(QRectF(0, 0, f.width, f.height), radius, radius);
    QPainterPath corners;
    // Under the odd-even rule the area inside both shapes cancels out, so the path covers just the
    // four pieces between the rectangle and its rounded form.
    corners.setFillRule(Qt::OddEvenFill);
    corners.addRect(QRectF(0, 0, f.width, f.height));
    corners.addPath(background);
    if (fills == KvoTimelineFills::whole) {
        p.save();
        // This mode removes what is already there in proportion to the source's alpha, so opaque
        // black clears the pixels and its colour doesn't matter. The restore brings back normal
        // painting.
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        p.fillPath(corners, Qt::black);
        p.restore();
        return;
    }
    // Only the corners hold anything to clear; each is cleared in two halves of a few rows.
    const double half = (radius + 1) / 2;
    for (const double left : {0.0, f.width - radius - 1}) {
        // With a radius of 10 each corner box is 11 px square and half is 5.5, so the tops 0 and
        // 5.5 cover the upper corner, height - 11 and height - 5.5 the lower. The extra pixel
        // leaves room for the antialiased edge.
        for (const double top : {0.0, half, f.height - radius - 1, f.height - half}) {
            p.save();
            // Intersecting keeps a clip the caller has set in force; replacing it could clear
            // pixels outside that area.
            p.setClipRect(QRectF(left, top, radius + 1, half), Qt::IntersectClip);
            p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            p.fillPath(corners, Qt::black);
            p.restore();
        }
    }
}
