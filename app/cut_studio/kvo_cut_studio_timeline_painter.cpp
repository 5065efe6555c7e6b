#include "kvo_cut_studio_timeline_painter.h"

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

const QColor green = QColor::fromRgba(0xFF2DBF6C);
const QColor blue = QColor::fromRgba(0xFF2196D3);
const QColor cyan = QColor::fromRgba(0xFF60D5E8);
const QColor violet = QColor::fromRgba(0xFFB98CFF);
const QColor amber = QColor::fromRgba(0xFFFFB547);

QColor withOpacity(QColor colour, double opacity) {
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

QFont fontOf(double pixelSize, int weight) {
    QFont font;
    font.setPixelSize(static_cast<int>(pixelSize));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

// The canvas measures: times in milliseconds, the bands above and below the waveform.
struct Frame {
    double width = 0;
    double height = 0;
    bool compact = false;
    double window = 1;       // ms
    double visibleStart = 0; // ms
    double visibleEnd = 0;   // ms
    double duration = 0;     // ms
    bool durationKnown = false;
    double topBand = 0;
    double bottomBand = 0;
    double centreY = 0;
    double areaHeight = 0;

    double x(double timeMs) const { return kvoTimelineX(timeMs, visibleStart, window, width); }
    double bandBottom() const { return height - bottomBand; }
};

Frame frameOf(const QSizeF& size, const KvoCutStudioTimelinePaint& in) {
    Frame f;
    f.width = size.width();
    f.height = size.height();
    f.compact = in.compact;
    f.window = static_cast<double>(std::max<std::int64_t>(1, in.windowDuration / 1000));
    f.visibleStart = static_cast<double>(in.position / 1000) - f.window / 2.0;
    f.visibleEnd = f.visibleStart + f.window;
    f.durationKnown = in.duration > 0;
    f.duration = static_cast<double>(in.duration) / 1000.0;
    f.topBand = in.compact ? 14 : 18;
    if (in.anchors.isEmpty()) {
        f.bottomBand = in.compact ? 7 : 10;
    } else {
        f.bottomBand = in.compact ? 15 : 19;
    }
    f.centreY = (f.topBand + f.bandBottom()) / 2.0;
    f.areaHeight = f.bandBottom() - f.topBand;
    return f;
}

// Draws text with its top-left corner at `topLeft`.
void drawTextAt(QPainter& p, const QFontMetricsF& metrics, QPointF topLeft, const QString& text) {
    p.drawText(QPointF(topLeft.x(), topLeft.y() + metrics.ascent()), text);
}

void paintGrid(QPainter& p, const Frame& f) {
    const double step = kvoTimelineGridStepMs(f.window);
    const QFont font = fontOf(f.compact ? 9 : 11, 800);
    const QFontMetricsF metrics(font);
    p.setFont(font);
    const QPen linePen(QColor::fromRgba(0x24FFFFFF), 1);
    const QPen labelPen(QColor::fromRgba(0xC4FFFFFF));
    for (double g = std::ceil(f.visibleStart / step) * step; g <= f.visibleEnd; g += step) {
        const double gx = f.x(g);
        p.setPen(linePen);
        p.drawLine(QLineF(gx, 0, gx, f.height));
        if (g < 0 || (f.durationKnown && g > f.duration)) {
            continue;
        }
        const QString label = kvo::_formatTime(std::chrono::milliseconds(std::llround(g)));
        const double left = kvoTimelineGridLabelLeft(gx, metrics.horizontalAdvance(label), f.width);
        p.setPen(labelPen);
        drawTextAt(p, metrics, QPointF(left, f.compact ? 2 : 3), label);
    }
}

// True when bars were drawn.
bool paintWaveform(QPainter& p, const Frame& f, const std::optional<QList<double>>& peaks) {
    if (!peaks || peaks->isEmpty() || !f.durationKnown) {
        return false;
    }
    const int count = kvoTimelineBarCount(f.width, f.compact);
    const double step = kvoTimelineBarStep(f.compact);
    const double barWidth = kvoTimelineBarWidth(f.compact);
    const double cap = barWidth / 2;
    const QColor playedColour = withOpacity(green, 0.82);
    const QColor upcomingColour = withOpacity(cyan, 0.50);
    // A bar is filled as rectangles: stroking or filling hundreds of curved shapes per frame costs
    // several times more. Its round caps, 1.25 px high, are drawn as narrower end pieces.
    const double capWidth = barWidth * 0.6;
    for (int i = 0; i < count; ++i) {
        const double x = kvoTimelineBarX(i, f.width, f.compact);
        const double x2 = std::min(f.width, x + step);
        const double t0 = f.visibleStart + x / f.width * f.window;
        const double t1 = f.visibleStart + x2 / f.width * f.window;
        if (t1 < 0 || t0 > f.duration) {
            continue;
        }
        const double level = kvoWaveformVisualLevelForRange(*peaks, t0 / f.duration, t1 / f.duration);
        const double half = std::max(1.0, level * f.areaHeight * 0.46);
        const QColor& colour = x < f.width / 2 ? playedColour : upcomingColour;
        p.fillRect(QRectF(x - cap, f.centreY - half, barWidth, 2 * half), colour);
        p.fillRect(QRectF(x - capWidth / 2, f.centreY - half - cap, capWidth, cap), colour);
        p.fillRect(QRectF(x - capWidth / 2, f.centreY + half, capWidth, cap), colour);
    }
    return true;
}

// The band of a cut on the canvas, clamped to it; none when it is empty or outside.
std::optional<std::pair<double, double>> bandOf(const Frame& f, const KvoSegment& cut) {
    const double start = cut.start().value_or(0.0);
    const double end = cut.end().value_or(start);
    const double x0 = f.x(start * 1000.0);
    const double x1 = f.x(end * 1000.0);
    if (x1 <= 0 || x0 >= f.width || x0 >= x1) {
        return std::nullopt;
    }
    return std::make_pair(std::clamp(x0, 0.0, f.width), std::clamp(x1, 0.0, f.width));
}

QColor bandColour(qsizetype index) {
    return index % 2 == 1 ? green : blue;
}

void paintCutBands(QPainter& p, const Frame& f, const KvoSegmentList& cuts) {
    for (qsizetype i = 0; i < cuts.size(); ++i) {
        const auto band = bandOf(f, cuts[i]);
        if (!band) {
            continue;
        }
        const auto [x0, x1] = *band;
        const QColor colour = bandColour(i);
        p.fillRect(QRectF(x0, f.topBand, x1 - x0, f.areaHeight), withOpacity(colour, 0.18));
        p.setPen(QPen(withOpacity(colour, 0.82), 2));
        p.drawLine(QLineF(x0, f.topBand, x1, f.topBand));
    }
}

void paintEightCounts(QPainter& p, const Frame& f, const KvoCutStudioTimelinePaint& in) {
    if (in.anchors.isEmpty() || !f.durationKnown) {
        return;
    }
    const auto windowStart = KvoChronoMicros(static_cast<std::int64_t>(std::floor(f.visibleStart)) * 1000);
    const auto windowEnd = KvoChronoMicros(static_cast<std::int64_t>(std::ceil(f.visibleEnd)) * 1000);
    const QList<KvoEightCountMarker> markers = kvoBuildEightCountMarkers(
        in.anchors, in.contentStart, KvoChronoMicros(in.duration), windowStart, windowEnd);
    const double size = f.compact ? 7 : 9;
    const QFont oneFont = fontOf(size, 900);
    const QFont countFont = fontOf(size, 700);
    const QFontMetricsF oneMetrics(oneFont);
    const QPen onePen(withOpacity(violet, 0.76), f.compact ? 1.2 : 1.6);
    const QPen countPen(withOpacity(violet, 0.24), 1);
    const QPen oneText(violet);
    const QPen countText(withOpacity(Qt::white, 0.54));
    // The eight digits are laid out once per frame; a wide window has hundreds of counts.
    std::array<QStaticText, 8> digits;
    for (int count = 1; count <= 8; ++count) {
        QStaticText& digit = digits[count - 1];
        digit.setText(QString::number(count));
        digit.setTextFormat(Qt::PlainText);
        digit.prepare(QTransform(), count == 1 ? oneFont : countFont);
    }
    for (const KvoEightCountMarker& marker : markers) {
        const double mx = f.x(static_cast<double>(marker.position.count()) / 1000.0);
        const bool one = marker.count == 1;
        p.setPen(one ? onePen : countPen);
        p.drawLine(QLineF(mx, one ? f.topBand : f.centreY, mx, f.bandBottom()));

        const int index = std::clamp(marker.count, 1, 8) - 1;
        const QStaticText& digit = digits[index];
        p.setFont(one ? oneFont : countFont);
        p.setPen(one ? oneText : countText);
        p.drawStaticText(QPointF(mx - digit.size().width() / 2.0, f.height - 1 - digit.size().height()),
                         digit);
        if (one) {
            p.setFont(oneFont);
            p.setPen(withOpacity(violet, marker.extrapolated ? 0.62 : 0.96));
            drawTextAt(p, oneMetrics, QPointF(mx + 3, f.topBand + 1),
                       QString::number(marker.blockNumber) + QLatin1Char('.'));
        }
    }
}

void paintCutLabels(QPainter& p, const Frame& f, const KvoSegmentList& cuts, bool withAnchors) {
    const double line = f.topBand + (withAnchors ? 14 : 3);
    const QFont font = fontOf(f.compact ? 8 : 10, 900);
    const QFontMetricsF metrics(font);
    p.setFont(font);
    for (qsizetype i = 0; i < cuts.size(); ++i) {
        const auto band = bandOf(f, cuts[i]);
        if (!band) {
            continue;
        }
        const auto [x0, x1] = *band;
        const double bandWidth = x1 - x0;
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
        p.setBrush(Qt::NoBrush);
        p.setPen(Qt::white);
        drawTextAt(p, metrics, QPointF(left, line), text);
    }
}

void paintCue(QPainter& p, const Frame& f, std::optional<std::int64_t> cue) {
    if (!cue) {
        return;
    }
    const double cx = f.x(static_cast<double>(*cue) / 1000.0);
    if (cx < 0 || cx > f.width) {
        return;
    }
    p.setPen(QPen(amber, f.compact ? 1.5 : 2.2));
    p.drawLine(QLineF(cx, 0, cx, f.height));
    const double k = f.compact ? 5 : 7;
    p.setPen(Qt::NoPen);
    p.setBrush(amber);
    p.drawPolygon(QPolygonF({QPointF(cx - k, 0), QPointF(cx + k, 0), QPointF(cx, k)}));
    p.setBrush(Qt::NoBrush);
}

void paintOutsideSong(QPainter& p, const Frame& f) {
    const QColor shade = QColor::fromRgba(0x66000000);
    if (f.visibleStart < 0) {
        p.fillRect(QRectF(QPointF(0, 0), QPointF(f.x(0), f.height)), shade);
    }
    if (f.durationKnown && f.visibleEnd > f.duration) {
        p.fillRect(QRectF(QPointF(f.x(f.duration), 0), QPointF(f.width, f.height)), shade);
    }
}

void paintPlayhead(QPainter& p, const Frame& f) {
    const double cx = f.width / 2;
    const double shadow = f.compact ? 7 : 9;
    p.fillRect(QRectF(cx - shadow / 2, 0, shadow, f.height), QColor::fromRgba(0x52000000));
    p.setPen(QPen(QColor::fromRgba(0xD9000000), f.compact ? 4.5 : 6, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QLineF(cx, 0, cx, f.height));
    p.setPen(QPen(QColor::fromRgba(0xFFF7FAFC), f.compact ? 2.0 : 2.6, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QLineF(cx, 0, cx, f.height));
    const QPointF knob(cx, f.compact ? 4 : 5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xE6000000));
    p.drawEllipse(knob, f.compact ? 5 : 6.5, f.compact ? 5 : 6.5);
    p.setBrush(green);
    p.drawEllipse(knob, f.compact ? 3.3 : 4.5, f.compact ? 3.3 : 4.5);
}

} // namespace

bool kvoCutStudioTimelineShouldRepaint(const KvoCutStudioTimelinePaint& old,
                                       const KvoCutStudioTimelinePaint& next) {
    const auto sameList = [](const auto& a, const auto& b) { return a.isSharedWith(b); };
    const bool samePeaks =
        old.peaks.has_value() == next.peaks.has_value() && (!old.peaks || sameList(*old.peaks, *next.peaks));
    return old.position != next.position || old.duration != next.duration ||
           old.windowDuration != next.windowDuration || !sameList(old.cuts, next.cuts) || !samePeaks ||
           !sameList(old.anchors, next.anchors) || old.compact != next.compact || old.cue != next.cue ||
           old.contentStart != next.contentStart;
}

void kvoPaintCutStudioTimeline(QPainter& painter, const QSizeF& size,
                               const KvoCutStudioTimelinePaint& paint) {
    if (!(size.width() > 0) || !(size.height() > 0)) {
        return;
    }
    const Frame f = frameOf(size, paint);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QPainterPath background;
    const double radius = f.compact ? 8 : 10;
    background.addRoundedRect(QRectF(0, 0, f.width, f.height), radius, radius);
    painter.fillPath(background, QColor::fromRgba(0xB3090B0D));
    // Everything below stays inside the canvas; the rounded corners are cut out at the end, which
    // costs far less than clipping every stroke to the rounded shape.
    painter.setClipRect(QRectF(0, 0, f.width, f.height));

    paintGrid(painter, f);
    if (!paintWaveform(painter, f, paint.peaks)) {
        painter.setPen(QPen(QColor::fromRgba(0x2AFFFFFF), 1));
        painter.drawLine(QLineF(0, f.centreY, f.width, f.centreY));
    }
    if (f.durationKnown) {
        paintCutBands(painter, f, paint.cuts);
    }
    paintEightCounts(painter, f, paint);
    if (f.durationKnown) {
        paintCutLabels(painter, f, paint.cuts, !paint.anchors.isEmpty());
    }
    paintCue(painter, f, paint.cue);
    paintOutsideSong(painter, f);
    paintPlayhead(painter, f);

    QPainterPath corners;
    corners.setFillRule(Qt::OddEvenFill);
    corners.addRect(QRectF(0, 0, f.width, f.height));
    corners.addPath(background);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.fillPath(corners, Qt::black);
    painter.restore();
}
