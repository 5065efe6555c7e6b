/*
 * Connects a timeline state to a painted item. A change signal takes a fresh snapshot of the
 * inputs, which replaces the held one and schedules a paint if the repaint rule sees a difference;
 * painting then reads just the held snapshot.
 */
#include "kvo_cut_studio_timeline_canvas.h"

#include <QPainter>

KvoCutStudioTimelineCanvas::KvoCutStudioTimelineCanvas(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setOpaquePainting(false);
}

void KvoCutStudioTimelineCanvas::setTimeline(KvoCutStudioTimelineState* timeline) {
    if (timeline == m_timeline) {
        return;
    }
    // The handle is overwritten below, so the old state's connection has to go first.
    disconnect(m_connection);
    m_timeline = timeline;
    if (m_timeline) {
        m_connection = connect(m_timeline, &KvoCutStudioTimelineState::changed, this,
                               &KvoCutStudioTimelineCanvas::takeInputs);
        m_inputs = m_timeline->paintInputs();
    } else {
        m_inputs = KvoCutStudioTimelinePaint{};
    }
    Q_EMIT timelineChanged();
    update();
}

void KvoCutStudioTimelineCanvas::takeInputs() {
    if (!m_timeline) {
        return;
    }
    KvoCutStudioTimelinePaint next = m_timeline->paintInputs();
    if (kvoCutStudioTimelineShouldRepaint(m_inputs, next)) {
        m_inputs = std::move(next);
        update();
    }
}

void KvoCutStudioTimelineCanvas::paint(QPainter* painter) {
    m_renderer.paint(*painter, QSizeF(width(), height()), m_inputs);
}
