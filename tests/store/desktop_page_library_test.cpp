/*
 * Checks how a track reference becomes a path on disk, and how a picked file is copied into the
 * library and gets a reference of its own. Each test builds a page with two roots, the local
 * library and a runtime folder, puts small files under them, and runs the library's coroutines to
 * their end with QCoro::waitFor. Answers are cached per page, hits and misses alike, so a file has
 * to be in place before its reference is first resolved, or the cache has to be cleared.
 */
#include "kvo_task_failure.h"
#include "kvo_test_page.h"
#include "store/kvo_team_library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <qcorotask.h>

#include <gtest/gtest.h>

namespace {

// The member order matters: library and runtime are both read from t, so t has to be built first.
// The runtime folder gets its "library" subfolder before the page is pointed at it.
struct LibraryFixture {
    KvoTestPage t;
    QString library = t.page->teamLibrary().localLibraryRoot();
    QString runtime = t.root.path() + QStringLiteral("/korvanto_runtime");

    LibraryFixture() {
        QDir().mkpath(runtime + QStringLiteral("/library"));
        t.page->_runtimeDir = runtime;
    }
    std::optional<QString> resolve(const QString& reference) {
        return QCoro::waitFor(t.page->teamLibrary().resolveLibraryFile(reference));
    }
    // The content is the file's own name, so a copy can be recognised by its bytes. The folder
    // lies outside both the library and the runtime folder.
    QString picked(const QString& name) {
        const QString path = t.root.path() + QStringLiteral("/picked/") + name;
        kvoWriteFileBytes(path, name.toUtf8());
        return path;
    }
};

} // namespace

TEST(DesktopPageLibrary, NoFileReferencesResolveToNoneWithoutACacheEntry) {
    LibraryFixture f;
    // Blank text and the words null and none, trimmed and in these spellings, count as no
    // reference, which is different from a reference whose file is missing: that one does get a
    // cache entry.
    for (const QString& reference : {QString(), QStringLiteral(" null "), QStringLiteral("None")}) {
        EXPECT_FALSE(f.resolve(reference).has_value());
    }
    EXPECT_FALSE(QCoro::waitFor(f.t.page->teamLibrary().resolveLibraryFile(std::nullopt)).has_value());
    EXPECT_TRUE(f.t.page->teamLibrary().resolvedFiles().isEmpty());
}

TEST(DesktopPageLibrary, ResolutionOrderLibraryThenRuntimeLibraryThenRuntimeFolder) {
    LibraryFixture f;
    const QString inLibrary = f.library + QStringLiteral("/teams/A/main/song.mp3");
    const QString inRuntimeLibrary = f.runtime + QStringLiteral("/library/Cadenzo/beat.mp3");
    const QString inRuntime = f.runtime + QStringLiteral("/media/intro.mp3");
    // both.mp3 exists under the same relative path in the library and in the runtime library, with
    // different bytes; the library's file has to win.
    const QString shadowed = f.library + QStringLiteral("/Cadenzo/both.mp3");
    kvoWriteFileBytes(inLibrary, "a");
    kvoWriteFileBytes(inRuntimeLibrary, "b");
    kvoWriteFileBytes(inRuntime, "c");
    kvoWriteFileBytes(shadowed, "d");
    kvoWriteFileBytes(f.runtime + QStringLiteral("/library/Cadenzo/both.mp3"), "e");
    // An absolute path to an existing file comes back unchanged, even though it lies in neither
    // root.
    const QString absolute = f.picked(QStringLiteral("abs.mp3"));

    const struct {
        QString reference;
        std::optional<QString> file;
    } cases[] = {
        {QStringLiteral(" teams/A/main/song.mp3 "), inLibrary},
        {QStringLiteral("teams\\A\\main\\song.mp3"), inLibrary},
        {QStringLiteral("Cadenzo/beat.mp3"), inRuntimeLibrary},
        {QStringLiteral("Cadenzo/both.mp3"), shadowed},
        {QStringLiteral("media/intro.mp3"), inRuntime},
        {absolute, absolute},
        {QStringLiteral("teams/A/main/missing.mp3"), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f.resolve(c.reference), c.file) << c.reference.toStdString();
    }
}

TEST(DesktopPageLibrary, MissesAreRememberedUntilTheCacheIsCleared) {
    LibraryFixture f;
    const QString reference = QStringLiteral("teams/A/main/late.mp3");
    EXPECT_FALSE(f.resolve(reference).has_value());
    // The file appears only after the first miss, so a second miss can come only from the cache,
    // not from the disk.
    kvoWriteFileBytes(f.library + QStringLiteral("/teams/A/main/late.mp3"), "x");
    EXPECT_FALSE(f.resolve(QStringLiteral("  ") + reference).has_value())
        << "the trimmed reference is the key";
    f.t.page->teamLibrary().forgetResolvedFiles();
    EXPECT_EQ(f.resolve(reference), f.library + QStringLiteral("/teams/A/main/late.mp3"));
    QFile::remove(f.library + QStringLiteral("/teams/A/main/late.mp3"));
    EXPECT_TRUE(f.resolve(reference).has_value()) << "a hit is remembered as well";
}

TEST(DesktopPageLibrary, ReferencesNeverClimbOutOfTheLibraryOrTheRuntimeFolder) {
    LibraryFixture f;
    // The data root holds the library; a file beside it must not be reachable by "..".
    kvoWriteFileBytes(f.library + QStringLiteral("/../x.mp3"), "a");
    // These files really exist, so an empty answer means that the climb was refused, not that
    // nothing was found. For example, "library/../../secret.mp3" taken from the runtime folder
    // leads exactly here.
    kvoWriteFileBytes(f.runtime + QStringLiteral("/../secret.mp3"), "b");
    kvoWriteFileBytes(f.runtime + QStringLiteral("/library/ok.mp3"), "c");
    const QString outside = f.picked(QStringLiteral("outside.mp3"));
    // The link's name is inside the runtime folder but its target is not, so comparing the path
    // text alone would let it through.
    ASSERT_TRUE(QFile::link(outside, f.runtime + QStringLiteral("/linked.mp3")));
    for (const QString& reference :
         {QStringLiteral("../x.mp3"), QStringLiteral("..\\x.mp3"), QStringLiteral("a/../../x.mp3"),
          QStringLiteral("../secret.mp3"), QStringLiteral("library/../../secret.mp3"),
          QStringLiteral("linked.mp3")}) {
        EXPECT_FALSE(f.resolve(reference).has_value()) << reference.toStdString();
    }
    // A ".." that stays inside is allowed and comes back cleaned: library/../library/ok.mp3
    // becomes library/ok.mp3 under the runtime folder.
    EXPECT_EQ(f.resolve(QStringLiteral("library/../library/ok.mp3")),
              f.runtime + QStringLiteral("/library/ok.mp3"));
}

TEST(DesktopPageLibrary, CopiesGoIntoTheirFoldersUnderFreeNamesAndGiveSlashReferences) {
    LibraryFixture f;
    KorvantoDesktopPageState& page = *f.t.page;
    const QString song = f.picked(QStringLiteral("song.mp3"));
    QStringList references;
    // The same file is copied twice: the second finds song.mp3 taken and becomes song-1.mp3. The
    // folder name is trimmed and its colon replaced, giving "Gold_ Stars".
    for (int i = 0; i < 2; ++i) {
        references << page.teamLibrary().relativeTrackPath(QCoro::waitFor(
            page.teamLibrary().copyPickedNewTeamTrackToLocalStore(song, QStringLiteral(" Gold: Stars "))));
    }
    // Empty names fall back to fixed folder names, here "team" and "hauptlied", so that no path
    // part is left empty.
    references << page.teamLibrary().relativeTrackPath(QCoro::waitFor(
        page.teamLibrary().copyPickedMainProgramTrackToLocalStore(song, QString(), QString())));
    references << page.teamLibrary().relativeTrackPath(
        QCoro::waitFor(page.teamLibrary().copyPickedExtraTrackToLocalStore(song, QStringLiteral("A"),
                                                                           QStringLiteral("Ein/marsch"))));
    references << page.teamLibrary().relativeTrackPath(
        QCoro::waitFor(page.teamLibrary().copyPickedExtraTrackToLocalStore(song, QStringLiteral("A"),
                                                                           QStringLiteral("  "))));
    // A team without a name is filed under its id, with the colon replaced: t:1 gives t_1.
    const KvoTeam nameless = KvoTeam::fromJson(kvoTeamMap(QStringLiteral("t:1"), QString()));
    references << page.teamLibrary().relativeTrackPath(
        QCoro::waitFor(page.teamLibrary().copyPickedCadenzoTrackToLocalStore(song, nameless)));
    EXPECT_EQ(references,
              (QStringList{"teams/Gold_ Stars/main/song.mp3", "teams/Gold_ Stars/main/song-1.mp3",
                           "teams/team/main/hauptlied/song.mp3", "teams/A/extra/Ein_marsch/song.mp3",
                           "teams/A/extra/team/song.mp3", "teams/t_1/cadenzo/song.mp3"}));
    EXPECT_EQ(kvoReadFileBytes(f.library + QStringLiteral("/teams/A/extra/Ein_marsch/song.mp3")),
              QByteArray("song.mp3"));
}

TEST(DesktopPageLibrary, AFailedCopyThrowsAndGivesNoReference) {
    LibraryFixture f;
    bool finished = false;
    const auto failure =
        kvoTaskFailure(f.t.page->teamLibrary().copyPickedNewTeamTrackToLocalStore(
                           f.t.root.path() + QStringLiteral("/gone.mp3"), QStringLiteral("A")),
                       &finished);
    ASSERT_TRUE(finished);
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("Datei konnte nicht kopiert werden: "), std::string::npos);
    EXPECT_TRUE(QFileInfo(f.library + QStringLiteral("/teams/A/main")).isDir())
        << "the folder made before stays";
}

TEST(DesktopPageLibrary, ServedFilesComeFromTheLibraryOrTheRuntimeFolderOnly) {
    LibraryFixture f;
    kvoWriteFileBytes(f.library + QStringLiteral("/teams/A/main/song.mp3"), "a");
    kvoWriteFileBytes(f.runtime + QStringLiteral("/templates/logo.png"), "b");
    EXPECT_TRUE(f.t.page->teamLibrary().mayServeFile(f.library + QStringLiteral("/teams/A/main/song.mp3")));
    EXPECT_TRUE(f.t.page->teamLibrary().mayServeFile(f.runtime + QStringLiteral("/templates/logo.png")));
    // The picked file exists, so it is refused for where it lies.
    EXPECT_FALSE(f.t.page->teamLibrary().mayServeFile(f.picked(QStringLiteral("elsewhere.mp3"))));
}
