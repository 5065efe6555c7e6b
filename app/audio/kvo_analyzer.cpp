/*
 * Draws bars that glide from the shown band levels to new ones. Setting bands restarts a clock and
 * a repaint timer; each paint derives the levels from the elapsed time, so a late tick skips ahead
 * rather than slowing the glide.
 */
#include "kvo_analyzer.h"

#include "kvo_analyzer_painter.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qint64 transitionMs = 46;

} // namespace

KvoAnalyzer::KvoAnalyzer(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    m_frameTimer.setInterval(16);
    connect(&m_frameTimer, &QTimer::timeout, this, [this]() {
        // The tick that stops the timer still repaints, so the last picture is drawn at full
        // progress.
        if (progress() >= 1.0) {
            m_frameTimer.stop();
        }
        update();
    });
}

void KvoAnalyzer::setActive(bool active) {
    if (active == m_active) {
        return;
    }
    m_active = active;
    Q_EMIT activeChanged();
    update();
}

void KvoAnalyzer::setBands(const QList<double>& bands) {
    if (bands == m_target) {
        return;
    }
    // Taken before the target and clock change, so bands arriving mid-glide start from the current
    // levels.
    QList<double> start = interpolatedBands();
    // With a different band count the new levels show at once, without a glide.
    if (start.size() != bands.size()) {
        start = bands;
    }
    m_start = std::move(start);
    m_target = bands;
    m_transition.start();
    m_frameTimer.start();
    Q_EMIT bandsChanged();
    update();
}

void KvoAnalyzer::setColor(const QColor& color) {
    if (color == m_color) {
        return;
    }
    m_color = color;
    Q_EMIT colorChanged();
    update();
}

double KvoAnalyzer::progress() const {
    if (!m_transition.isValid()) {
        return 1.0;
    }
    // 23 ms into the glide gives 0.5; from 46 ms on it stays 1.
    return std::min(1.0, static_cast<double>(m_transition.elapsed()) / transitionMs);
}

QList<double> KvoAnalyzer::interpolatedBands() const {
    return kvoAnalyzerInterpolatedBands(m_start, m_target, progress());
}

void KvoAnalyzer::paint(QPainter* painter) {
    const QRectF box(0, 0, width(), height());
    if (box.isEmpty()) {
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(box, 4, 4);
    painter->setClipPath(clip);
    QColor fill = m_color;
    fill.setAlphaF(static_cast<float>(kvoAnalyzerBarOpacity(m_active)));
    for (const QRectF& bar : kvoAnalyzerBars(interpolatedBands(), m_active, box.width(), box.height())) {
        painter->fillRect(bar, fill);
    }
}
