/*
 * Decides whether new inputs need a paint and draws the whole timeline in one pass. The pass
 * derives one frame from size and inputs, fills the rounded background, and hands the frame to the
 * layers from back to front. It keeps nothing between calls, and the painter gets its state back
 * at the end.
 */
#include "kvo_cut_studio_timeline_painter.h"

#include "cut_studio/kvo_cut_studio_timeline_layers.h"

#include <QPainter>
#include <QPainterPath>

bool kvoCutStudioTimelineShouldRepaint(const KvoCutStudioTimelinePaint& old,
                                       const KvoCutStudioTimelinePaint& next) {
    // Compares whether two lists share their data, not their elements, which stays cheap for long
    // peak lists. An equal list built separately counts as changed and costs one extra paint.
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
    // Written so that a NaN size is turned away as well as an empty one.
    if (!(size.width() > 0) || !(size.height() > 0)) {
        return;
    }
    const KvoTimelineFrame f = kvoTimelineCanvasFrame(size, paint);
    constexpr auto whole = KvoTimelineFills::whole;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QPainterPath background;
    const double radius = kvoTimelineCornerRadius(f.compact);
    background.addRoundedRect(QRectF(0, 0, f.width, f.height), radius, radius);
    painter.fillPath(background, kvoTimelineBackground);
    // Everything below stays inside the canvas; the rounded corners are cut out at the end, which
    // costs far less than clipping every stroke to the rounded shape.
    painter.setClipRect(QRectF(0, 0, f.width, f.height));

    kvoPaintTimelineGridLines(painter, f, whole);
    kvoPaintTimelineGridLabels(painter, f);
    if (!kvoPaintTimelineCanvasBars(painter, f, paint.peaks)) {
        kvoPaintTimelineCentreLine(painter, f);
    }
    // Without a duration the bands are left out, and their labels below follow the same condition.
    if (f.durationKnown) {
        kvoPaintTimelineCutBands(painter, f, paint.cuts, whole);
    }
    kvoPaintTimelineEightCounts(painter, f, paint, whole);
    if (f.durationKnown) {
        kvoPaintTimelineCutLabels(painter, f, paint.cuts, !paint.anchors.isEmpty());
    }
    kvoPaintTimelineCue(painter, f, paint.cue, whole);
    // Dims what was drawn so far beyond the song's ends; the playhead follows it and so keeps its
    // full brightness.
    kvoPaintTimelineOutsideSong(painter, f, whole);
    kvoPaintTimelinePlayhead(painter, f);
    kvoCutTimelineCorners(painter, f, whole);
    painter.restore();
}
