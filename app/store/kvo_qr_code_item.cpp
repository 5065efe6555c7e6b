#include "kvo_qr_code_item.h"

#include <QPainter>

#include <qrencode.h>

#include <cmath>

namespace {

constexpr int quietZone = 2;

} // namespace

KvoQrCode::KvoQrCode(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(124, 124);
}

void KvoQrCode::setText(const QString& text) {
    if (text == m_text) {
        return;
    }
    m_text = text;
    m_width = 0;
    m_dark.clear();
    const QByteArray utf8 = text.toUtf8();
    if (!utf8.isEmpty()) {
        if (QRcode* code = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M)) {
            m_width = code->width;
            m_dark.resize(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_width));
            for (std::size_t i = 0; i < m_dark.size(); ++i) {
                m_dark[i] = (code->data[i] & 1) != 0;
            }
            QRcode_free(code);
        }
    }
    Q_EMIT textChanged();
    update();
}

bool KvoQrCode::isDark(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_width) {
        return false;
    }
    return m_dark[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
                  static_cast<std::size_t>(x)];
}

void KvoQrCode::paint(QPainter* painter) {
    const double side = std::min(width(), height());
    if (side <= 0) {
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(QRectF(0, 0, side, side), Qt::white);
    if (m_width == 0) {
        return;
    }
    const double module = side / (m_width + 2 * quietZone);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0x10, 0x13, 0x1C));
    for (int y = 0; y < m_width; ++y) {
        for (int x = 0; x < m_width; ++x) {
            if (isDark(x, y)) {
                // Whole-pixel edges so neighbouring modules leave no hairline gaps.
                const double left = std::floor((x + quietZone) * module);
                const double top = std::floor((y + quietZone) * module);
                const double right = std::floor((x + quietZone + 1) * module);
                const double bottom = std::floor((y + quietZone + 1) * module);
                painter->drawRect(QRectF(left, top, right - left, bottom - top));
            }
        }
    }
}
