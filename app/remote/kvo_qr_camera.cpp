/*
 * Delivers the default camera's frames as images. start() makes the camera and puts it into the
 * capture session, whose sink turns each usable frame into frameArrived. Session and sink live as
 * long as the object, the camera only until stop().
 */
#include "kvo_qr_camera.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMetaObject>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

class KvoQrCamera final : public KvoQrFrameSource {
public:
    KvoQrCamera() {
        m_session.setVideoSink(&m_sink);
        connect(&m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            const QImage image = frame.toImage();
            // A frame that cannot be converted gives a null image and is dropped.
            if (!image.isNull()) {
                Q_EMIT frameArrived(image);
            }
        });
    }

    ~KvoQrCamera() override { stop(); }

    void start() override {
        const QCameraDevice device = QMediaDevices::defaultVideoInput();
        if (device.isNull()) {
            failLater(QStringLiteral("Keine Kamera gefunden"));
            return;
        }
        m_camera = std::make_unique<QCamera>(device);
        connect(m_camera.get(), &QCamera::errorOccurred, this,
                [this](QCamera::Error error, const QString& text) {
                    if (error != QCamera::NoError) {
                        failLater(text.isEmpty() ? QStringLiteral("Kamerafehler") : text);
                    }
                });
        m_session.setCamera(m_camera.get());
        m_camera->start();
    }

    void stop() override {
        if (m_camera) {
            m_camera->stop();
            // The session lets go of the camera before it is destroyed.
            m_session.setCamera(nullptr);
            m_camera.reset();
        }
    }

private:
    // Queued, so that failed() comes after start() has returned, even when no camera was found. A
    // call still waiting is dropped when this object goes.
    void failLater(const QString& error) {
        QMetaObject::invokeMethod(
            this, [this, error]() { Q_EMIT failed(error); }, Qt::QueuedConnection);
    }

    QMediaCaptureSession m_session;
    QVideoSink m_sink;
    std::unique_ptr<QCamera> m_camera;
};

} // namespace

std::unique_ptr<KvoQrFrameSource> kvoMakeQrCamera() {
    return std::make_unique<KvoQrCamera>();
}
