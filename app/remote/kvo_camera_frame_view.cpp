/*
 * Paints the page state's current camera frame centred on black. A new frame only requests a
 * repaint, and paint() fetches the frame from the state at that moment, so no frame is stored
 * here.
 */
#include "kvo_camera_frame_view.h"

#include <QPainter>

KvoCameraFrameView::KvoCameraFrameView(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void KvoCameraFrameView::setPageState(KvoServerScannerPageState* state) {
    if (state == m_state) {
        return;
    }
    // Without this the former state's frames would go on causing repaints.
    disconnect(m_frames);
    m_state = state;
    if (state) {
        m_frames = connect(state, &KvoServerScannerPageState::frameChanged, this, [this]() { update(); });
    }
    Q_EMIT pageStateChanged();
    update();
}

void KvoCameraFrameView::paint(QPainter* painter) {
    painter->fillRect(QRectF(0, 0, width(), height()), Qt::black);
    const QImage frame = m_state ? m_state->cameraFrame() : QImage();
    if (frame.isNull()) {
        return;
    }
    // A 640x480 frame in a 400x400 item becomes 400x300, with 50 left black above and below.
    const QSizeF fitted = QSizeF(frame.size()).scaled(QSizeF(width(), height()), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    painter->drawImage(target, frame);
}
