#pragma once

#include "kvo_qr_camera.h"
#include "kvo_qr_frame_decoder.h"
#include "store/kvo_dialog_outcome.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

// The texts of one use of the address page.
struct KvoServerScannerTexts {
    QString title;
    QString subtitle;
    QString fieldLabel;
    QString buttonLabel;
    QString icon;
};

// The receive-teams texts of the address page.
KvoServerScannerTexts kvoReceiveTeamsScannerTexts();
// The remote connect texts of the address page.
KvoServerScannerTexts kvoRemoteConnectScannerTexts();

// The address page (RemoteServerScannerPage): a camera panel that scans a QR code and an address
// field. It returns at most one text: the first scanned code or the field's text, trimmed and not
// empty; "Zurück" returns none. The camera page "Korvanto QR-Code scannen" lies over it while
// the camera runs; a camera that cannot be opened gives a snackbar and the page stays.
class KvoServerScannerPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the dialogs that show it")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString fieldLabel READ fieldLabel CONSTANT)
    Q_PROPERTY(QString hint READ hint CONSTANT)
    Q_PROPERTY(QString buttonLabel READ buttonLabel CONSTANT)
    Q_PROPERTY(QString icon READ icon CONSTANT)
    Q_PROPERTY(bool cameraOpen READ cameraOpen NOTIFY cameraChanged)
    Q_PROPERTY(int frameSerial READ frameSerial NOTIFY frameChanged)

public:
    KvoServerScannerPageState(KvoServerScannerTexts texts, KvoQrFrameSourceFactory cameras,
                              QObject* parent = nullptr);
    ~KvoServerScannerPageState() override;

    QString title() const { return m_texts.title; }
    QString subtitle() const { return m_texts.subtitle; }
    QString fieldLabel() const { return m_texts.fieldLabel; }
    QString hint() const { return QStringLiteral("192.168.178.101:8000"); }
    QString buttonLabel() const { return m_texts.buttonLabel; }
    QString icon() const { return m_texts.icon; }
    bool cameraOpen() const { return m_camera != nullptr; }
    int frameSerial() const { return m_frameSerial; }
    QImage cameraFrame() const { return m_frame; }

    // Closes the page with the trimmed text unless it is empty or the page has answered.
    Q_INVOKABLE void finish(const QString& text);
    // "Zurück": closes the page without a result.
    Q_INVOKABLE void back();
    // "QR-Code mit Kamera scannen": opens the camera page and scans its frames.
    Q_INVOKABLE void scanWithCamera();
    // The camera page's back button: the camera closes, the page stays.
    Q_INVOKABLE void closeCamera();

    std::shared_ptr<KvoDialogOutcome<QString>> outcome() const { return m_outcome; }

Q_SIGNALS:
    void cameraChanged();
    void frameChanged();
    void snackBarRequested(const QString& text, int durationMs);

private:
    void cameraAnswered(const QString& text);

    KvoServerScannerTexts m_texts;
    KvoQrFrameSourceFactory m_cameras;
    std::unique_ptr<KvoQrFrameSource> m_camera;
    std::unique_ptr<KvoQrFrameScanner> m_scanner;
    QImage m_frame;
    int m_frameSerial = 0;
    std::shared_ptr<KvoDialogOutcome<QString>> m_outcome;
};
