// The address page: a QR code in the camera's frames answers once, a missing camera gives its
// snackbar and the page stays, a typed address answers trimmed.
#include "remote/kvo_qr_frame_decoder.h"
#include "remote/kvo_server_scanner_page_state.h"
#include "store/kvo_qr_code_item.h"

#include <QCoreApplication>
#include <QPainter>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

// Frames the test hands in, as a camera would deliver them.
class ScannerTestFrames final : public KvoQrFrameSource {
public:
    void start() override { ++started; }
    void stop() override { ++stopped; }
    void feed(const QImage& frame) { Q_EMIT frameArrived(frame); }
    int started = 0;
    int stopped = 0;
};

// The 300 pixel code is moved by 20 in a 340 pixel image, which leaves a white margin of 20 on
// each side; QR readers need such a quiet zone to find the code.
QImage scannerTestQrImage(const QString& text) {
    KvoQrCode code;
    code.setText(text);
    code.setSize(QSizeF(300, 300));
    QImage image(340, 340, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(20, 20);
    code.paint(&painter);
    return image;
}

// Lets the worker's decoding come back.
void scannerTestSettle() {
    // Each turn first lets the pool finish and then delivers what it posted. Delivered events can
    // start new work, so one turn might not be enough.
    for (int turn = 0; turn < 20; ++turn) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
}

} // namespace

TEST(KvoServerScannerPage, aQrCodeInTheCameraFramesAnswersItsTextOnce) {
    // Ownership goes to the page, so the test keeps only a guarded pointer, which turns null when
    // the page destroys the source.
    QPointer<ScannerTestFrames> frames;
    int opened = 0;
    KvoServerScannerPageState page(kvoReceiveTeamsScannerTexts(), [&frames, &opened]() {
        ++opened;
        auto source = std::make_unique<ScannerTestFrames>();
        frames = source.get();
        return std::unique_ptr<KvoQrFrameSource>(std::move(source));
    });
    page.scanWithCamera();
    ASSERT_TRUE(frames);
    EXPECT_TRUE(page.cameraOpen());
    EXPECT_EQ(frames->started, 1);

    // A frame without a code must leave the page waiting.
    QImage blank(200, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    frames->feed(blank);
    scannerTestSettle();
    EXPECT_FALSE(page.outcome()->done());

    const QString payload = QStringLiteral(" http://127.0.0.2:8000/api/team_package?teamId=a ");
    const QImage code = scannerTestQrImage(payload);
    // The decoder returns the text with its outer blanks; trimming is the page's part, as the
    // outcome shows below.
    EXPECT_EQ(kvoDecodeQrFrame(code), payload);
    frames->feed(code);
    scannerTestSettle();
    // The page may have dropped the source after its answer. If it still exists, the same frame
    // must not answer again.
    if (frames) {
        frames->feed(code);
    }
    scannerTestSettle();
    ASSERT_TRUE(page.outcome()->done());
    EXPECT_EQ(page.outcome()->value(), payload.trimmed());
    EXPECT_FALSE(page.cameraOpen());
    page.scanWithCamera();
    EXPECT_EQ(opened, 1) << "an answered page opens no camera";
}

TEST(KvoServerScannerPage, withoutACameraTheSnackbarShowsAndThePageStays) {
    // The empty factory stands for a missing camera.
    KvoServerScannerPageState page(kvoReceiveTeamsScannerTexts(), {});
    QSignalSpy snackbars(&page, &KvoServerScannerPageState::snackBarRequested);
    page.scanWithCamera();
    // The signal may come during the call above, and wait() only notices later ones, so the count
    // is looked at first.
    ASSERT_TRUE(snackbars.count() > 0 || snackbars.wait(10000));
    EXPECT_TRUE(snackbars.first().first().toString().startsWith(
        QStringLiteral("Kamera konnte nicht geöffnet werden: ")))
        << snackbars.first().first().toString().toStdString();
    EXPECT_FALSE(page.cameraOpen());
    EXPECT_FALSE(page.outcome()->done());
    page.finish(QStringLiteral(" 127.0.0.2:8000 "));
    EXPECT_EQ(page.outcome()->value(), QStringLiteral("127.0.0.2:8000"));
}

TEST(KvoServerScannerPage, aTypedAddressAnswersTrimmedAndOnlyOnce) {
    KvoServerScannerPageState page(kvoReceiveTeamsScannerTexts(), {});
    EXPECT_EQ(page.title(), QStringLiteral("Teams empfangen"));
    EXPECT_EQ(page.hint(), QStringLiteral("192.168.178.101:8000"));
    // Blank input is no answer, so the page stays open.
    page.finish(QStringLiteral("   "));
    EXPECT_FALSE(page.outcome()->done());
    page.finish(QStringLiteral("  192.168.178.101:8000\n"));
    // The first answer stands: neither a second address nor going back replaces it.
    page.finish(QStringLiteral("10.0.0.1"));
    page.back();
    EXPECT_EQ(page.outcome()->value(), QStringLiteral("192.168.178.101:8000"));

    KvoServerScannerPageState left(kvoReceiveTeamsScannerTexts(), {});
    // Going back completes the outcome without a value, which tells it from an answer.
    left.back();
    EXPECT_TRUE(left.outcome()->done());
    EXPECT_FALSE(left.outcome()->value().has_value());
}
