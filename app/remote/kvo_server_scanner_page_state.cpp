/*
 * Runs one address prompt that ends with a single text or none, typed into a field or read from a
 * QR code. Camera frames pass to a scanner, its decoded text closes the camera, and both ways meet
 * in finish(), which completes the shared outcome. Camera and scanner live from scanWithCamera()
 * to closeCamera(), and a running camera blocks a second start.
 */
#include "kvo_server_scanner_page_state.h"

// The values fill the struct by position; all five are strings, so a swapped pair would still
// compile.
KvoServerScannerTexts kvoReceiveTeamsScannerTexts() {
    return {QStringLiteral("Teams empfangen"), QStringLiteral("QR-Code des sendenden Geräts scannen."),
            QStringLiteral("Sender-IP oder Adresse"), QStringLiteral("Team-Paket laden"),
            QStringLiteral("archive")};
}

KvoServerScannerTexts kvoRemoteConnectScannerTexts() {
    return {QStringLiteral("Server verbinden"), QStringLiteral("QR-Code vom Korvanto-Server scannen."),
            QStringLiteral("Adresse manuell einfügen"), QStringLiteral("Verbinden"), QStringLiteral("link")};
}

KvoServerScannerPageState::KvoServerScannerPageState(KvoServerScannerTexts texts,
                                                     KvoQrFrameSourceFactory cameras, QObject* parent)
    : QObject(parent), m_texts(std::move(texts)), m_cameras(std::move(cameras)),
      m_outcome(std::make_shared<KvoDialogOutcome<QString>>()) {
    if (!m_cameras) {
        m_cameras = kvoMakeQrCamera;
    }
}

KvoServerScannerPageState::~KvoServerScannerPageState() {
    // The camera goes first: by member order the scanner would be destroyed before it, while
    // frames could still arrive.
    m_camera.reset();
    m_outcome->complete(std::nullopt);
}

void KvoServerScannerPageState::finish(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || m_outcome->done()) {
        return;
    }
    closeCamera();
    m_outcome->complete(trimmed);
}

void KvoServerScannerPageState::back() {
    closeCamera();
    m_outcome->complete(std::nullopt);
}

void KvoServerScannerPageState::scanWithCamera() {
    if (m_camera || m_outcome->done()) {
        return;
    }
    m_camera = m_cameras();
    if (!m_camera) {
        Q_EMIT snackBarRequested(QStringLiteral("Kamera konnte nicht geöffnet werden: Keine Kamera gefunden"),
                                 4000);
        return;
    }
    m_scanner = std::make_unique<KvoQrFrameScanner>();
    // The signals are connected before start(), so a frame or failure reported during that call is
    // not missed.
    connect(m_scanner.get(), &KvoQrFrameScanner::decoded, this, &KvoServerScannerPageState::cameraAnswered);
    connect(m_camera.get(), &KvoQrFrameSource::frameArrived, this, [this](const QImage& frame) {
        m_frame = frame;
        ++m_frameSerial;
        Q_EMIT frameChanged();
        // A frameChanged handler may have closed the camera, which drops the scanner too.
        if (m_scanner) {
            m_scanner->offerFrame(frame);
        }
    });
    connect(m_camera.get(), &KvoQrFrameSource::failed, this, [this](const QString& error) {
        closeCamera();
        Q_EMIT snackBarRequested(QStringLiteral("Kamera konnte nicht geöffnet werden: ") + error, 4000);
    });
    Q_EMIT cameraChanged();
    m_camera->start();
}

void KvoServerScannerPageState::closeCamera() {
    if (!m_camera) {
        return;
    }
    // The source may be the sender of the signal that leads here: it goes from the event loop.
    KvoQrFrameSource* camera = m_camera.release();
    camera->stop();
    camera->disconnect(this);
    camera->deleteLater();
    if (m_scanner) {
        m_scanner->disconnect(this);
        m_scanner.release()->deleteLater();
    }
    m_frame = QImage();
    Q_EMIT cameraChanged();
}

void KvoServerScannerPageState::cameraAnswered(const QString& text) {
    const QString trimmed = text.trimmed();
    closeCamera();
    // An empty text or "-1" counts as no answer: the camera closes and the page stays open.
    if (!trimmed.isEmpty() && trimmed != QLatin1String("-1")) {
        finish(trimmed);
    }
}
