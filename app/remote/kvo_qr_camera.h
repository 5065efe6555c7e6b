#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Where the QR scanner's frames come from: the camera, or frames a test feeds.
class KvoQrFrameSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~KvoQrFrameSource() override = default;

    // Starts delivering frames; failed() (from the event loop) when that is not possible.
    virtual void start() = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    void frameArrived(const QImage& frame);
    void failed(const QString& error);
};

using KvoQrFrameSourceFactory = std::function<std::unique_ptr<KvoQrFrameSource>()>;

// The system's default camera through Qt Multimedia.
std::unique_ptr<KvoQrFrameSource> kvoMakeQrCamera();
