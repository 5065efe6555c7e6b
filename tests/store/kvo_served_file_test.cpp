/*
 * Checks the extension helpers on bare path strings, then the lookup that decides whether a
 * requested relative path may be served. The second test builds a real temporary tree with files
 * and links inside a root plus neighbours outside it, and expects either a canonical path or no
 * value. Path shape, link target and extension can each refuse a request.
 */
#include "store/kvo_served_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Creates the parent folders first, since opening a file for writing does not make them;
// section(0, -2) drops the last segment, so a/b/x.mp3 needs a/b. A failed ASSERT ends only this
// helper, not the calling test.
void touch(const QString& path) {
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

TEST(ServedFileTest, ExtensionsFollowTheLastSegment) {
    struct Case {
        const char* path;
        const char* extension;
        bool media;
    };
    const Case cases[] = {
        {"a/b/Song.MP3", ".mp3", true}, {"logo.Jpeg", ".jpeg", true},
        {"notes.txt", ".txt", false},   {".mp3", "", false},
        {"dir.mp3/file", "", false},    {"a.tar.flac", ".flac", true},
        {"archive.", ".", false},       {"pic.svg", ".svg", true},
        {"clip.mp4", ".mp4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(kvoPathExtension(QString::fromUtf8(c.path)), QString::fromUtf8(c.extension));
        EXPECT_EQ(kvoIsMediaPath(QString::fromUtf8(c.path)), c.media);
    }
}

TEST(ServedFileTest, OnlyWhitelistedFilesInsideTheRootAreServed) {
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString root = base.path() + QStringLiteral("/root");
    touch(root + QStringLiteral("/teams/A/main/song.mp3"));
    touch(root + QStringLiteral("/teams/A/readme.txt"));
    touch(root + QStringLiteral("/C:/x.mp3"));
    touch(base.path() + QStringLiteral("/outside.mp3"));
    // Its path begins with the same characters as the root, so a prefix comparison without the
    // separator would let it through.
    touch(base.path() + QStringLiteral("/root-sibling/x.mp3"));
    ASSERT_TRUE(
        QFile::link(base.path() + QStringLiteral("/outside.mp3"), root + QStringLiteral("/escape.mp3")));
    // The link's name ends in .mp3 but its target is a .txt, so the verdict has to come from the
    // resolved file.
    ASSERT_TRUE(
        QFile::link(root + QStringLiteral("/teams/A/readme.txt"), root + QStringLiteral("/disguised.mp3")));
    ASSERT_TRUE(
        QFile::link(root + QStringLiteral("/teams/A/main/song.mp3"), root + QStringLiteral("/inside.mp3")));
    QDir().mkpath(root + QStringLiteral("/folder.mp3"));

    const QString song = QFileInfo(root + QStringLiteral("/teams/A/main/song.mp3")).canonicalFilePath();
    struct Case {
        const char* relative;
        bool served;
    };
    // No folder x exists, so x/.. must be cancelled in the text before the file system is asked.
    const Case cases[] = {
        {"teams/A/main/song.mp3", true},
        {"teams\\A\\main\\song.mp3", true},
        {"./teams//A/x/../main/song.mp3", true},
        {"inside.mp3", true},
        {"teams/A/readme.txt", false},
        {"disguised.mp3", false},
        {"escape.mp3", false},
        {"../outside.mp3", false},
        {"..\\outside.mp3", false},
        {"teams/../../outside.mp3", false},
        {"../root-sibling/x.mp3", false},
        {"/etc/passwd.mp3", false},
        {"C:/x.mp3", false},
        {"folder.mp3", false},
        {"missing.mp3", false},
        {"", false},
        {".", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relative);
        const std::optional<QString> served =
            kvoServedFilePath(root, QString::fromUtf8(c.relative), kvoMediaExtensions());
        EXPECT_EQ(served.has_value(), c.served);
        if (served && QString::fromUtf8(c.relative).contains(QStringLiteral("song"))) {
            EXPECT_EQ(*served, song);
        }
    }
    EXPECT_FALSE(kvoServedFilePath(base.path() + QStringLiteral("/missing-root"), QStringLiteral("x.mp3"),
                                   kvoMediaExtensions()));
}

} // namespace
