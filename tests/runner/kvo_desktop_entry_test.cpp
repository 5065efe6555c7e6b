#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

TEST(KvoDesktopEntry, ValidAndHandlesKorvantoLinks) {
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(QStringLiteral("desktop-file-validate"), {QStringLiteral(KVO_DESKTOP_FILE)});
    ASSERT_TRUE(validate.waitForStarted(10000)) << "desktop-file-validate (desktop-file-utils) is missing";
    ASSERT_TRUE(validate.waitForFinished(30000));
    const QByteArray report = validate.readAll();
    EXPECT_EQ(validate.exitCode(), 0) << report.toStdString();
    EXPECT_TRUE(report.trimmed().isEmpty()) << "no hints either: " << report.toStdString();

    QFile file(QStringLiteral(KVO_DESKTOP_FILE));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    const QByteArray prefix(KVO_INSTALL_PREFIX);
    EXPECT_TRUE(lines.contains("Exec=" + prefix + "/bin/kvo_app %u"));
    EXPECT_TRUE(lines.contains("MimeType=x-scheme-handler/korvanto;"));
    EXPECT_TRUE(lines.contains("Icon=" + prefix +
                               "/lib/korvanto/data/mirel_assets/korvanto_runtime/static/media/logo.png"));
}
