#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <optional>

// The text of a QR code in the image (QR codes only), none when there is none.
std::optional<QString> kvoDecodeQrFrame(const QImage& image);

// Takes camera frames and decodes them on a worker, one at a time: frames that arrive while one
// is decoded are dropped. The first non-empty text is reported once; later frames are ignored.
class KvoQrFrameScanner : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void offerFrame(const QImage& frame);
    bool busy() const { return m_busy; }
    bool found() const { return m_found; }

Q_SIGNALS:
    void decoded(const QString& text);

private:
    bool m_busy = false;
    bool m_found = false;
};
