/*
 * Pins down how track names and library paths are cleaned and which files may be served. The
 * cleaning tests are tables of input and expected result, run in one loop that prints the failing
 * input, so a new rule usually means a new row; their paths are invented and need not exist. The
 * name-counting and serving tests depend on what is on disk, so they build real files and links
 * under a temporary folder that goes away with its QTemporaryDir.
 */
#include "kvo_test_page.h"
#include "store/kvo_library_paths.h"
#include "store/kvo_served_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

// Outer blanks are trimmed, and a run of forbidden characters or of white space shrinks to one
// replacement: the six characters between x and y in the third row give a single underscore. An
// empty or blank name falls back to "team".
TEST(KvoLibraryPaths, SafeFilePart) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"  Team A  ", "Team A"},
        {" a/b\\\\c:d ", "a_b_c_d"},
        {"x*?\"<>|y", "x_y"},
        {"Gold\t \tStars", "Gold Stars"},
        {"", "team"},
        {"   ", "team"},
        {"..", ".."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kvoSafeFilePart(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
}

// Backslashes count as separators, and dot segments and empty segments drop out. A parent step may
// cancel an earlier segment but not leave the root: "a/b/../c.mp3" loses b and gives "a/c.mp3",
// while "a/../../x.mp3" loses a and then has nothing left to cancel. Absolute paths and paths that
// resolve to the root itself give no value.
TEST(KvoLibraryPaths, SafeLibraryRelativePath) {
    const struct {
        const char* in;
        std::optional<const char*> out;
    } cases[] = {
        {"  teams\\A\\.\\main//song.mp3 ", "teams/A/main/song.mp3"},
        {"a/b/../c.mp3", "a/c.mp3"},
        {"./x.png", "x.png"},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
        {"a/..", std::nullopt},
        {"../x.mp3", std::nullopt},
        {"..\\x.mp3", std::nullopt},
        {"a/../../x.mp3", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"\\etc\\passwd", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<QString> expected =
            c.out ? std::optional<QString>(QString::fromUtf8(*c.out)) : std::optional<QString>();
        EXPECT_EQ(kvoSafeLibraryRelativePath(QString::fromUtf8(c.in)), expected) << c.in;
    }
}

// The last suffix decides, whatever its case, so "x.mp3.txt" is no audio file. A name that is
// nothing but a suffix ("dir/.mp3") or has no dot ("mp3") fails both checks.
TEST(KvoLibraryPaths, ExtensionsAndWhitelists) {
    const struct {
        const char* path;
        bool audio;
        bool media;
    } cases[] = {
        {"a/song.MP3", true, true},  {"x.Jpeg", false, true},    {"x.svg", false, true},
        {"notes.txt", false, false}, {"dir/.mp3", false, false}, {"x.opus", true, true},
        {"x.mp3.txt", false, false}, {"mp3", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kvoIsAudioPath(QString::fromUtf8(c.path)), c.audio) << c.path;
        EXPECT_EQ(kvoIsExportableMediaPath(QString::fromUtf8(c.path)), c.media) << c.path;
    }
    // The marker word must be the whole text once blanks and case are ignored; "NULL.mp3" is an
    // ordinary file name.
    EXPECT_TRUE(kvoIsNoTrackReference(QStringLiteral(" null ")));
    EXPECT_TRUE(kvoIsNoTrackReference(QStringLiteral("None")));
    EXPECT_FALSE(kvoIsNoTrackReference(QStringLiteral("NULL.mp3")));
}

TEST(KvoLibraryPaths, UniqueFileNamesCountUp) {
    QTemporaryDir dir;
    QStringList made;
    for (int i = 0; i < 3; ++i) {
        const QString file = kvoUniqueFileInDirectory(dir.path(), QStringLiteral("song.mp3"));
        made.append(QFileInfo(file).fileName());
        // Takes the name just handed out, which is what makes the next round count up.
        kvoWriteFileBytes(file, "x");
    }
    EXPECT_EQ(made, (QStringList{"song.mp3", "song-1.mp3", "song-2.mp3"}));
    // A blank stem is replaced by a default one, and the suffix is kept.
    EXPECT_EQ(QFileInfo(kvoUniqueFileInDirectory(dir.path(), QStringLiteral(" .wav"))).fileName(),
              QStringLiteral("cadenzo.wav"));

    // An existing name the caller accepts comes before the free one.
    kvoWriteFileBytes(dir.filePath(QStringLiteral("song-1.mp3")), "mine");
    // At this point song.mp3 holds "x" and song-1.mp3 holds "mine", so the predicate turns down
    // the first candidate and accepts the second.
    const auto mine = [](const QString& path) { return kvoReadFileBytes(path) == "mine"; };
    EXPECT_EQ(QFileInfo(kvoUniqueFileInDirectory(dir.path(), QStringLiteral("song.mp3"), mine)).fileName(),
              QStringLiteral("song-1.mp3"));
    // With all three existing names refused, the search goes on to the first free number, 3.
    const auto none = [](const QString&) { return false; };
    EXPECT_EQ(QFileInfo(kvoUniqueFileInDirectory(dir.path(), QStringLiteral("song.mp3"), none)).fileName(),
              QStringLiteral("song-3.mp3"));
}

TEST(KvoLibraryPaths, RelativeTrackPathPrefersTheLibraryThenTheRuntimeLibrary) {
    const QString library = QStringLiteral("/data/Korvanto/library");
    const QString runtime = QStringLiteral("/opt/kvo/korvanto_runtime");
    EXPECT_EQ(kvoRelativeTrackPath(library + QStringLiteral("/teams/A/main/song.mp3"), library, runtime),
              QStringLiteral("teams/A/main/song.mp3"));
    // Below the runtime folder the tracks sit in "library", so that part is stripped as well.
    EXPECT_EQ(kvoRelativeTrackPath(runtime + QStringLiteral("/library/Cadenzo/beat.mp3"), library, runtime),
              QStringLiteral("Cadenzo/beat.mp3"));
    EXPECT_EQ(
        kvoRelativeTrackPath(runtime + QStringLiteral("/library/Cadenzo/beat.mp3"), library, std::nullopt),
        runtime + QStringLiteral("/library/Cadenzo/beat.mp3"))
        << "an unknown runtime folder is not searched";
    EXPECT_EQ(kvoRelativeTrackPath(QStringLiteral("/data/Korvanto/library-old/x.mp3"), library, runtime),
              QStringLiteral("/data/Korvanto/library-old/x.mp3"))
        << "a sibling folder with the root as prefix is outside";
}

TEST(KvoServedFile, OnlyWhitelistedFilesInsideTheRoots) {
    QTemporaryDir dir;
    const QString library = dir.path() + QStringLiteral("/library");
    const QString outside = dir.path() + QStringLiteral("/outside");
    // No folder is made beforehand: the test relies on kvoWriteFileBytes creating missing parents.
    kvoWriteFileBytes(library + QStringLiteral("/teams/A/song.MP3"), "a");
    kvoWriteFileBytes(library + QStringLiteral("/teams/A/notes.txt"), "a");
    kvoWriteFileBytes(outside + QStringLiteral("/secret.mp3"), "a");
    kvoWriteFileBytes(outside + QStringLiteral("/secret.txt"), "a");
    // The links lie inside the library by name but lead outside it, so a check of the path text
    // alone would let them through. The second one also hides a .txt file behind an .mp3 name.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/secret.mp3"), library + QStringLiteral("/link.mp3")));
    ASSERT_TRUE(
        QFile::link(outside + QStringLiteral("/secret.txt"), library + QStringLiteral("/txtlink.mp3")));
    ASSERT_TRUE(QFile::link(outside, library + QStringLiteral("/dirlink")));
    // The second root does not exist; it must not spoil the answer for files under the first.
    const QStringList roots{library, dir.path() + QStringLiteral("/missing-runtime")};

    const struct {
        QString path;
        bool allowed;
    } cases[] = {
        {library + QStringLiteral("/teams/A/song.MP3"), true},
        {library + QStringLiteral("/teams/A/../A/song.MP3"), true},
        {library + QStringLiteral("/teams/A/notes.txt"), false},
        {library + QStringLiteral("/teams/A/missing.mp3"), false},
        {library + QStringLiteral("/teams/A"), false},
        {library + QStringLiteral("/../outside/secret.mp3"), false},
        {outside + QStringLiteral("/secret.mp3"), false},
        {library + QStringLiteral("/link.mp3"), false},
        {library + QStringLiteral("/txtlink.mp3"), false},
        {library + QStringLiteral("/dirlink/secret.mp3"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kvoMayServeFile(c.path, roots), c.allowed) << c.path.toStdString();
    }
    // The same file passes once its folder is a root, so the refusal above came from its place,
    // not its type. Without roots nothing matches.
    EXPECT_TRUE(kvoMayServeFile(outside + QStringLiteral("/secret.mp3"), {library, outside}));
    EXPECT_FALSE(kvoMayServeFile(outside + QStringLiteral("/secret.mp3"), {}));
}
