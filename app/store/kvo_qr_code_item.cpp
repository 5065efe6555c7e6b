/*
 * Encodes a text with libqrencode into a square grid of dark and light modules and paints that
 * grid into the item. A new text or level runs encode(), which refills m_width and m_dark together
 * and asks for a repaint. A new quiet zone only repaints, since the grid does not depend on it.
 */
#include "kvo_qr_code_item.h"

#include <QPainter>

#include <qrencode.h>

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

QRecLevel levelOf(const QString& level) {
    if (level == QLatin1String("L")) {
        return QR_ECLEVEL_L;
    }
    if (level == QLatin1String("Q")) {
        return QR_ECLEVEL_Q;
    }
    if (level == QLatin1String("H")) {
        return QR_ECLEVEL_H;
    }
    return QR_ECLEVEL_M;
}

} // namespace

KvoQrCode::KvoQrCode(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(124, 124);
}

void KvoQrCode::setText(const QString& text) {
    if (text == m_text) {
        return;
    }
    m_text = text;
    encode();
    Q_EMIT textChanged();
}

void KvoQrCode::setErrorCorrectionLevel(const QString& level) {
    // The level is settled before the comparison, so an unknown one set while "M" is active
    // changes nothing and emits no signal.
    const QString known =
        QStringList{QStringLiteral("L"), QStringLiteral("Q"), QStringLiteral("H")}.contains(level)
            ? level
            : QStringLiteral("M");
    if (known == m_level) {
        return;
    }
    m_level = known;
    // Listeners of this signal still see the old grid; codeChanged follows once the new one is
    // ready.
    Q_EMIT errorCorrectionLevelChanged();
    encode();
}

void KvoQrCode::setQuietZone(int modules) {
    const int zone = std::max(0, modules);
    if (zone == m_quietZone) {
        return;
    }
    m_quietZone = zone;
    Q_EMIT quietZoneChanged();
    update();
}

void KvoQrCode::encode() {
    // Emptied first, so an empty text or a failed encoding leaves width 0, which paint() shows as
    // a plain white square.
    m_width = 0;
    m_dark.clear();
    const QByteArray utf8 = m_text.toUtf8();
    if (!utf8.isEmpty()) {
        if (QRcode* code = QRcode_encodeString8bit(utf8.constData(), 0, levelOf(m_level))) {
            m_width = code->width;
            m_dark.resize(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_width));
            for (std::size_t i = 0; i < m_dark.size(); ++i) {
                // Only the lowest bit of a libqrencode byte means dark; the higher bits describe
                // the module's role.
                m_dark[i] = (code->data[i] & 1) != 0;
            }
            QRcode_free(code);
        }
    }
    Q_EMIT codeChanged();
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
    const int quietZone = m_quietZone;
    // With 21 modules, a quiet zone of 2 and a side of 124, a module is 124 / 25 = 4.96 wide;
    // column 0 then runs from floor(9.92) = 9 to floor(14.88) = 14, where column 1 starts.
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
