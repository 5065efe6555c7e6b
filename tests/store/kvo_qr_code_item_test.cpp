// The QR item: the error-correction level picks the code's size, the quiet zone its white border.
#include "store/kvo_qr_code_item.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A text long enough that every level needs another symbol version.
const QString kQrItemTestText =
    QStringLiteral("{\"type\":\"korvanto-team-sender\",\"version\":1,\"url\":\"http://192.168.178.101:8000/"
                   "api/team_package?teamId=a&teamId=b\",\"hostName\":\"Halle\",\"teamCount\":2}");

int qrItemModulesAt(const QString& level) {
    KvoQrCode code;
    code.setErrorCorrectionLevel(level);
    code.setText(kQrItemTestText);
    return code.modules();
}

QImage qrItemPainted(KvoQrCode& code, int side) {
    code.setSize(QSizeF(side, side));
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::red);
    QPainter painter(&image);
    code.paint(&painter);
    return image;
}

} // namespace

TEST(KvoQrCodeItem, levelsFromLowToHighNeedMoreModulesAndUnknownLevelsReadAsM) {
    const int low = qrItemModulesAt(QStringLiteral("L"));
    const int medium = qrItemModulesAt(QStringLiteral("M"));
    const int quartile = qrItemModulesAt(QStringLiteral("Q"));
    const int high = qrItemModulesAt(QStringLiteral("H"));
    EXPECT_GT(low, 0);
    EXPECT_LT(low, medium);
    EXPECT_LT(medium, quartile);
    EXPECT_LT(quartile, high);
    EXPECT_EQ(qrItemModulesAt(QStringLiteral("x")), medium);

    KvoQrCode code;
    EXPECT_EQ(code.errorCorrectionLevel(), QStringLiteral("M"));
    code.setErrorCorrectionLevel(QStringLiteral("h"));
    EXPECT_EQ(code.errorCorrectionLevel(), QStringLiteral("M"));
}

TEST(KvoQrCodeItem, changingTheLevelEncodesTheTextAgain) {
    KvoQrCode code;
    code.setText(kQrItemTestText);
    const int medium = code.modules();
    QSignalSpy encoded(&code, &KvoQrCode::codeChanged);
    QSignalSpy level(&code, &KvoQrCode::errorCorrectionLevelChanged);
    code.setErrorCorrectionLevel(QStringLiteral("L"));
    EXPECT_EQ(level.count(), 1);
    EXPECT_EQ(encoded.count(), 1);
    EXPECT_LT(code.modules(), medium);
    code.setErrorCorrectionLevel(QStringLiteral("L"));
    EXPECT_EQ(level.count(), 1);
}

TEST(KvoQrCodeItem, theQuietZoneIsWhiteModulesAroundTheCode) {
    // The top-left finder pattern starts with a dark module; in front of it lies the quiet zone.
    struct Case {
        int zone;
        bool cornerDark;
    };
    for (const Case& c : {Case{0, true}, Case{2, false}, Case{4, false}}) {
        KvoQrCode code;
        code.setQuietZone(c.zone);
        code.setText(QStringLiteral("http://127.0.0.2:8000/api/team_package"));
        ASSERT_GT(code.modules(), 0);
        const int modulePixels = 8;
        const int side = (code.modules() + 2 * c.zone) * modulePixels;
        const QImage image = qrItemPainted(code, side);
        const int inset = c.zone * modulePixels;
        EXPECT_EQ(qGray(image.pixel(1, 1)) < 128, c.cornerDark) << c.zone;
        // The first module of the code sits right after the zone, and the zone is white.
        EXPECT_LT(qGray(image.pixel(inset + 1, inset + 1)), 128) << c.zone;
        if (c.zone > 0) {
            EXPECT_EQ(image.pixel(inset - 1, inset - 1), qRgb(255, 255, 255)) << c.zone;
        }
    }
    KvoQrCode code;
    code.setQuietZone(-3);
    EXPECT_EQ(code.quietZone(), 0);
}
