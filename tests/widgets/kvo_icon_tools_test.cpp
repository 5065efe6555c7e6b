#include "widgets/kvo_icon.h"
#include "widgets/kvo_icon_tools.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

int paintedPixels(const QString& name) {
    KvoIcon icon;
    icon.setName(name);
    icon.setSize(QSizeF(24, 24));
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        icon.paint(&painter);
    }
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    return count;
}

// The icons the tool rail, the capture bar, the audio-sync dialog, the extra-track section, the
// cuts panel's header, the landscape prompt and the Pellar section ask for are known to KvoIcon and draw
// something; the outlined flag draws less than the filled one.
TEST(ToolIcons, EveryNameTheCutStudioUsesIsKnownAndPainted) {
    const char* names[] = {"flag",
                           "flagOutlined",
                           "grid",
                           "undo",
                           "sync",
                           "minus",
                           "doubleArrowLeft",
                           "doubleArrowRight",
                           "libraryMusic",
                           "screenRotation",
                           "arrowBack",
                           "check",
                           "drag",
                           "addLink",
                           "linkOff",
                           "bell",
                           "checklist",
                           "dns",
                           "download",
                           "skipNext"};
    for (const char* name : names) {
        const QString icon = QString::fromLatin1(name);
        EXPECT_TRUE(KvoIcon::isKnown(icon)) << name;
        EXPECT_GT(paintedPixels(icon), 20) << name;
    }
    EXPECT_LT(paintedPixels(QStringLiteral("flagOutlined")), paintedPixels(QStringLiteral("flag")));
    EXPECT_FALSE(kvoIsToolIcon(QStringLiteral("flagFilled")));
    EXPECT_EQ(paintedPixels(QStringLiteral("noSuchIcon")), 0);
}

} // namespace
