#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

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

// The installed entry names the prefix of the install, not the configured one: the desktop entry's
// component installed into two prefixes, as `cmake --install --prefix` does.
TEST(KvoDesktopEntry, InstalledEntryNamesThePrefixOfTheInstall) {
    const QString cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
    ASSERT_FALSE(cmake.isEmpty()) << "cmake is missing";
    // The install script of the folder whose build wrote the build tree's entry.
    const QString script = QFileInfo(QStringLiteral(KVO_DESKTOP_FILE)).dir().filePath(
        QStringLiteral("cmake_install.cmake"));
    ASSERT_TRUE(QFileInfo::exists(script)) << script.toStdString();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir prefix;
        ASSERT_TRUE(prefix.isValid());
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(cmake, {QStringLiteral("-DCMAKE_INSTALL_PREFIX=") + prefix.path(),
                              QStringLiteral("-DCMAKE_INSTALL_COMPONENT=desktop_entry"), QStringLiteral("-P"),
                              script});
        ASSERT_TRUE(install.waitForStarted(10000));
        ASSERT_TRUE(install.waitForFinished(60000));
        ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

        QFile file(prefix.filePath(QStringLiteral("share/applications/korvanto.desktop")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QList<QByteArray> lines = file.readAll().split('\n');
        const QByteArray root = QFile::encodeName(prefix.path());
        EXPECT_TRUE(lines.contains("Exec=" + root + "/bin/kvo_app %u"));
        EXPECT_TRUE(lines.contains("Icon=" + root +
                                   "/lib/korvanto/data/mirel_assets/korvanto_runtime/static/media/logo.png"));
    }
}
