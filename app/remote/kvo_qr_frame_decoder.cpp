/*
 * Reads QR codes with ZXing and keeps that work off the caller's thread. offerFrame marks the
 * scanner busy and starts a coroutine that decodes on a worker; its callback clears the mark and
 * reports the text. Once a text is found the scanner stays finished, as nothing resets m_found.
 */
#include "kvo_qr_frame_decoder.h"

#include "control_center/kvo_worker_task.h"

#include <QPointer>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

std::optional<QString> kvoDecodeQrFrame(const QImage& image) {
    if (image.isNull()) {
        return std::nullopt;
    }
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // The view only points into gray, which must outlive the read. The row length is passed
    // because QImage pads rows to four bytes: a width of 641 takes 644.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) {
        return std::nullopt;
    }
    const QString text = QString::fromStdString(result.text());
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

namespace {

QCoro::Task<> kvoQrScannerDecode(QPointer<KvoQrFrameScanner> scanner, QImage frame,
                                 std::function<void(std::optional<QString>)> done) {
    try {
        std::function<std::optional<QString>()> job = [frame]() { return kvoDecodeQrFrame(frame); };
        if (!scanner) {
            co_return;
        }
        // Ends with the scanner: a frame still decoding then answers nobody.
        QCoro::Task<std::optional<QString>> decoding =
            kvoRunOnWorker<std::optional<QString>>(*scanner, std::move(job));
        const std::optional<QString> text = co_await decoding;
        // done holds a bare pointer to the scanner and may only run while it exists.
        if (scanner) {
            done(text);
        }
    } catch (...) {
        // A failed decode must answer too, or the scanner would stay busy and drop every later
        // frame.
        if (scanner) {
            done(std::nullopt);
        }
    }
}

} // namespace

void KvoQrFrameScanner::offerFrame(const QImage& frame) {
    if (m_busy || m_found || frame.isNull()) {
        return;
    }
    m_busy = true;
    QPointer<KvoQrFrameScanner> self(this);
    kvoQrScannerDecode(self, frame, [this](std::optional<QString> text) {
        m_busy = false;
        if (text && !m_found) {
            m_found = true;
            Q_EMIT decoded(*text);
        }
    });
}
