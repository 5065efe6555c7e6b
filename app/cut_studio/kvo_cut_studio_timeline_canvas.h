#pragma once

#include "cut_studio/kvo_cut_studio_timeline_painter.h"
#include "cut_studio/kvo_cut_studio_timeline_renderer.h"
#include "cut_studio/kvo_cut_studio_timeline_state.h"

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The canvas of the cut studio's timeline: draws what its timeline state shows and paints again
// only when that changes (the painter's repaint rule); while playing that is every frame, so it
// draws through a renderer that keeps what moves with the song in tiles.
class KvoCutStudioTimelineCanvas : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(KvoCutStudioTimelineState* timeline READ timeline WRITE setTimeline NOTIFY timelineChanged)

public:
    explicit KvoCutStudioTimelineCanvas(QQuickItem* parent = nullptr);

    KvoCutStudioTimelineState* timeline() const { return m_timeline; }
    void setTimeline(KvoCutStudioTimelineState* timeline);
    // What was painted last (or is about to be).
    const KvoCutStudioTimelinePaint& shownInputs() const { return m_inputs; }

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void timelineChanged();

private:
    void takeInputs();

    QPointer<KvoCutStudioTimelineState> m_timeline;
    QMetaObject::Connection m_connection;
    KvoCutStudioTimelinePaint m_inputs;
    KvoCutStudioTimelineRenderer m_renderer;
};
