/*
 * Tests ZIP writing and the import of team packages against real files in a temporary folder. An
 * import opens the package with KvoZipReader, lets kvoReadTeamPackage check it and pick out state
 * and media, and passes that media list with the same reader to kvoExtractTeamPackageMedia, which
 * fills the library folder. Refusals come as KvoStoreError, whose text tells which check refused.
 * After a refused write or import the tests list the files on disk, since the rule is all or
 * nothing: no partial archive and no media may remain.
 */
#include "control_center/kvo_team_package_reader.h"
#include "control_center/kvo_zip_archive.h"
#include "kvo_package_test_files.h"
#include "store/kvo_store_error.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace {

// WriteOnly empties an existing file, which lets a test swap the ZIP for a patched copy at the
// same path. A failed ASSERT returns from this helper alone, so the calling test runs on, already
// marked as failed.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QByteArray teamsJson = R"({"teams":[{"id":"a","name":"A"}]})";

// Each test gets a fixture of its own and with it a new temporary folder. Within one test the two
// paths stay the same, so a second write() replaces the package while the library keeps its files
// between imports.
struct Archive : ::testing::Test {
    QTemporaryDir dir;
    QString zip() const { return dir.filePath(QStringLiteral("p.zip")); }
    QString library() const { return dir.filePath(QStringLiteral("library")); }

    void write(const QList<KvoZipWriteEntry>& entries) { kvoWriteZipFile(zip(), entries); }

    // The default of 1 << 40 bytes (1 TiB) keeps the free space check out of tests that are not
    // about it.
    KvoTeamPackageContents read(const KvoTeamPackageLimits& limits = {},
                                std::int64_t freeBytes = std::int64_t{1} << 40) {
        KvoZipReader reader(zip());
        return kvoReadTeamPackage(reader, limits, freeBytes);
    }

    // Reads and writes the media; the error text when it fails.
    QString importFails(const KvoTeamPackageLimits& limits = {},
                        std::int64_t freeBytes = std::int64_t{1} << 40) {
        try {
            KvoZipReader reader(zip());
            const KvoTeamPackageContents contents = kvoReadTeamPackage(reader, limits, freeBytes);
            kvoExtractTeamPackageMedia(reader, contents.media, library());
        } catch (const KvoStoreError& error) {
            return error.message();
        }
        return QString();
    }
};

} // namespace

TEST_F(Archive, WritesStoredAndDeflatedEntriesFromFilesThatUnzipReads) {
    writeFile(dir.filePath(QStringLiteral("a.mp3")), QByteArray(5000, 'a'));
    writeFile(dir.filePath(QStringLiteral("b.wav")), QByteArray(7000, 'b'));
    std::int64_t read = 0;
    // The last field of an entry picks the method: true stores the bytes as they are, false
    // deflates them. The content comes either as bytes in the second field or from the source path
    // in the third.
    kvoWriteZipFile(zip(),
                    {{QStringLiteral("manifest.json"), "{}"},
                     {QStringLiteral("library/x/a.mp3"), {}, dir.filePath(QStringLiteral("a.mp3")), true},
                     {QStringLiteral("library/b.wav"), {}, dir.filePath(QStringLiteral("b.wav")), false}},
                    [&read](std::int64_t bytes) { read += bytes; });
    // 5000 + 7000 bytes: progress counts what is read from source files, before compression, and
    // leaves out the manifest held in memory.
    EXPECT_EQ(read, 12000);
    EXPECT_EQ(kvoUnzipNames(zip()),
              (QStringList{QStringLiteral("manifest.json"), QStringLiteral("library/x/a.mp3"),
                           QStringLiteral("library/b.wav")}));
    const QString listing = QString::fromUtf8(kvoUnzipOutput({QStringLiteral("-v"), zip()}));
    EXPECT_TRUE(listing.contains(QRegularExpression(QStringLiteral("Stored.*library/x/a.mp3"))));
    EXPECT_TRUE(listing.contains(QRegularExpression(QStringLiteral("Defl.*library/b.wav"))));
    QProcess test;
    // unzip -t unpacks the entries without writing them and checks their CRCs, so a second ZIP
    // reader confirms the archive.
    test.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip()});
    test.waitForFinished(30000);
    EXPECT_EQ(test.exitCode(), 0) << test.readAllStandardOutput().toStdString();
}

TEST_F(Archive, AMissingSourceFailsAndLeavesNothingBehind) {
    writeFile(dir.filePath(QStringLiteral("a.mp3")), "x");
    EXPECT_THROW(
        kvoWriteZipFile(zip(),
                        {{QStringLiteral("teams.json"), teamsJson},
                         {QStringLiteral("library/gone.mp3"), {}, dir.filePath(QStringLiteral("gone.mp3"))}}),
        KvoStoreError);
    EXPECT_EQ(kvoFilesBelow(dir.path()), QStringList{QStringLiteral("a.mp3")});
}

// A write asked to end from another thread (here from its own first report of progress) reads no
// further chunk and leaves nothing behind, with or without the mark of an unfinished file.
TEST_F(Archive, AWriteAskedToEndStopsAtItsNextChunkAndLeavesNothing) {
    constexpr std::int64_t mediaBytes = 16 << 20;
    writeFile(dir.filePath(QStringLiteral("a.wav")), QByteArray(mediaBytes, 'a'));
    using Writer = void (*)(const QString&, const QList<KvoZipWriteEntry>&,
                            const std::function<void(std::int64_t)>&, const std::atomic<bool>*);
    const struct {
        const char* name;
        Writer write;
    } writers[] = {{"kvoWriteZipFile", &kvoWriteZipFile}, {"kvoWriteZipFileUnderMark", &kvoWriteZipFileUnderMark}};
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.name);
        // Flag and count start anew for each writer; a flag left true would end the second one
        // before its first chunk.
        std::atomic<bool> cancel{false};
        std::int64_t read = 0;
        const auto reading = [&](std::int64_t bytes) {
            read += bytes;
            cancel = true;
        };
        EXPECT_THROW(writer.write(zip(),
                                  {{QStringLiteral("manifest.json"), "{}"},
                                   {QStringLiteral("library/a.wav"), {}, dir.filePath(QStringLiteral("a.wav"))}},
                                  reading, &cancel),
                     KvoStoreError);
        EXPECT_GT(read, 0);
        // The bound is 8 MiB rather than one chunk, so the test does not depend on the exact chunk
        // size.
        EXPECT_LT(read, mediaBytes / 2) << "the writer went on reading";
        EXPECT_EQ(kvoFilesBelow(dir.path()), QStringList{QStringLiteral("a.wav")});
    }
}

// studio_config.json wins over teams.json although that comes first, and its stray 3 is dropped
// from the teams because it is no object. Among the media names a backslash becomes a slash and
// .PNG passes with its spelling kept, while the parent step, the absolute path, the .txt and the
// capital Library/ are not taken.
TEST_F(Archive, ReadsTheStateAndTakesOnlySafeMediaNames) {
    write({{QStringLiteral("teams.json"), R"([{"id":"t"}])"},
           {QStringLiteral("studio_config.json"), R"({"teams":[{"id":"a"},3],"volMain":5})"},
           {QStringLiteral("teams.json"), R"([{"id":"late"}])"},
           {QStringLiteral("library/a\\b.mp3"), "ab"},
           {QStringLiteral("library/../x.mp3"), "x"},
           {QStringLiteral("library//abs.mp3"), "abs"},
           {QStringLiteral("library/notes.txt"), "t"},
           {QStringLiteral("Library/c.mp3"), "c"},
           {QStringLiteral("library/d/e.PNG"), "png"}});
    const KvoTeamPackageContents contents = read();
    EXPECT_EQ(contents.state["volMain"], 5);
    EXPECT_EQ(contents.teams, (KvoJson{{{"id", "a"}}}));
    QStringList paths;
    for (const KvoTeamPackageMedia& media : contents.media) {
        paths.append(media.path);
    }
    EXPECT_EQ(paths, (QStringList{QStringLiteral("a/b.mp3"), QStringLiteral("d/e.PNG")}));
    EXPECT_EQ(contents.mediaBytes, 5);
    EXPECT_EQ(contents.skipped.size(), 3);
}

TEST_F(Archive, RefusesDamagedAndOversizedPackagesBeforeWritingAnything) {
    writeFile(library() + QStringLiteral("/keep.mp3"), "keep");
    struct Case {
        const char* name;
        std::function<void()> make;
        KvoTeamPackageLimits limits;
        std::int64_t freeBytes;
        const char* error;
    };
    KvoTeamPackageLimits small;
    small.maxMediaBytes = 1000;
    small.maxJsonBytes = 100;
    small.maxEntries = 4;
    small.reserveBytes = 512;
    // Returns a function that writes the package instead of writing it here: the cases share one
    // ZIP path, so each package must be made just before its import. The size is captured by value
    // because the returned function outlives this call.
    const auto withMedia = [this](int bytes) {
        return [this, bytes]() {
            write({{QStringLiteral("teams.json"), R"([{"id":"a"}])"},
                   {QStringLiteral("library/a.mp3"), QByteArray(bytes, 'a')},
                   {QStringLiteral("library/b.wav"), QByteArray(bytes, 'b')}});
        };
    };
    // In the first case 600 + 600 = 1200 media bytes exceed the cap of 1000. In the second, 100 +
    // 100 = 200 fit both the cap and the 700 free bytes, but with the reserve of 512 the import
    // needs 712.
    const Case cases[] = {
        {"declared total over the cap", withMedia(600), small, std::int64_t{1} << 40, "zu groß"},
        {"not enough free space", withMedia(100), small, 700, "nicht genug freier Speicher"},
        {"too many entries",
         [this]() {
             QList<KvoZipWriteEntry> entries{{QStringLiteral("teams.json"), "[]"}};
             for (int i = 0; i < 5; ++i) {
                 entries.append({QStringLiteral("library/%1.mp3").arg(i), "x"});
             }
             write(entries);
         },
         small, std::int64_t{1} << 40, "zu viele Einträge"},
        {"json entry too large",
         [this]() {
             // The text is 12 + 200 + 1 = 213 bytes against a limit of 100. Its trailing comma
             // also makes it invalid JSON, so the size error has to come before any parse error.
             write({{QStringLiteral("studio_config.json"), "{\"teams\":[]," + QByteArray(200, ' ') + "}"}});
         },
         small, std::int64_t{1} << 40, "zu groß"},
        {"no teams",
         [this]() {
             write({{QStringLiteral("studio_config.json"), R"({"teams":{}})"}});
         },
         {},
         std::int64_t{1} << 40,
         "Teamdaten fehlen im ZIP"},
        {"truncated",
         [this]() {
             // Both files are stored because 3000 equal bytes would deflate to a few, and the cut
             // at 4000 would remove nothing. Stored, the cut falls inside the second file and
             // takes the central directory at the end with it.
             write({{QStringLiteral("teams.json"), R"([{"id":"a"}])"},
                    {QStringLiteral("library/a.mp3"), QByteArray(3000, 'a'), {}, true},
                    {QStringLiteral("library/b.mp3"), QByteArray(3000, 'b'), {}, true}});
             writeFile(zip(), readFile(zip()).left(4000));
         },
         {},
         std::int64_t{1} << 40,
         "Keine gültige ZIP-Datei"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        const QString error = importFails(c.limits, c.freeBytes);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
        EXPECT_EQ(kvoFilesBelow(library()), QStringList{QStringLiteral("keep.mp3")});
    }
}

TEST_F(Archive, AnEntryInflatingPastItsDeclaredSizeFailsAndTheStagingFolderGoes) {
    // After the patch the declared media total is 100 + 100 = 200 bytes, where 200,100 would
    // really come out, so declared sizes alone do not give the bomb away. first.mp3 comes before
    // it and is whole; its absence from the library shows that files are not put there one by one.
    write({{QStringLiteral("teams.json"), R"([{"id":"a"}])"},
           {QStringLiteral("library/first.mp3"), QByteArray(100, 'f')},
           {QStringLiteral("library/bomb.wav"), QByteArray(200000, '\0')}});
    // Only the bomb's sizes are patched: both entries before it are whole.
    QByteArray bytes = readFile(zip());
    const QByteArray name = "library/bomb.wav";
    for (qsizetype at = bytes.indexOf(name); at >= 0; at = bytes.indexOf(name, at + 1)) {
        const bool central = bytes.mid(at - 46, 4) == "PK\x01\x02";
        // In the ZIP format the name follows 46 fixed bytes in a central record and 30 in a local
        // header; the uncompressed size lies at offset 24 or 22 from the start of that record.
        const qsizetype field = central ? at - 46 + 24 : at - 30 + 22;
        // The size is a 32-bit little-endian number, so the bytes 100, 0, 0, 0 read as 100.
        bytes[field] = 100;
        bytes[field + 1] = bytes[field + 2] = bytes[field + 3] = 0;
    }
    writeFile(zip(), bytes);
    writeFile(library() + QStringLiteral("/keep.mp3"), "keep");
    const QString error = importFails();
    // Counted while inflating, or refused by libzip's own check: either way nothing is written.
    EXPECT_TRUE(error.contains(QStringLiteral("größer als angegeben")) ||
                error.contains(QStringLiteral("beschädigt")))
        << error.toStdString();
    EXPECT_EQ(kvoFilesBelow(library()), QStringList{QStringLiteral("keep.mp3")});
}

TEST_F(Archive, AnEntryShorterThanDeclaredFails) {
    write({{QStringLiteral("teams.json"), R"([{"id":"a"}])"},
           {QStringLiteral("library/short.wav"), QByteArray(100, 's'), {}, true}});
    QByteArray bytes = readFile(zip());
    const QByteArray name = "library/short.wav";
    for (qsizetype at = bytes.indexOf(name); at >= 0; at = bytes.indexOf(name, at + 1)) {
        const bool central = bytes.mid(at - 46, 4) == "PK\x01\x02";
        // Stored: compressed and uncompressed sizes both claim more than there is.
        for (const qsizetype field :
             {central ? at - 46 + 20 : at - 30 + 18, central ? at - 46 + 24 : at - 30 + 22}) {
            // The lowest byte goes from 100 to 200 and the other three are already 0, so both
            // headers claim 200 bytes where 100 follow. 200 does not fit a signed char, hence the
            // explicit conversion.
            bytes[field] = char(200);
        }
    }
    writeFile(zip(), bytes);
    const QString error = importFails();
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(kvoFilesBelow(library()).isEmpty());
}

TEST_F(Archive, WritesMediaIntoTheLibraryAndRefusesATargetThatLeavesIt) {
    write({{QStringLiteral("teams.json"), R"([{"id":"a"}])"},
           {QStringLiteral("library/a\\b.mp3"), "ab"},
           {QStringLiteral("library/teams/x.png"), "png"}});
    writeFile(library() + QStringLiteral("/teams/x.png"), "old");
    // importFails names no rule for clashing files, and the default replaces: "old" becomes "png".
    EXPECT_EQ(importFails(), QString());
    EXPECT_EQ(readFile(library() + QStringLiteral("/a/b.mp3")), "ab");
    EXPECT_EQ(readFile(library() + QStringLiteral("/teams/x.png")), "png");
    EXPECT_EQ(kvoFilesBelow(library()),
              (QStringList{QStringLiteral("a/b.mp3"), QStringLiteral("teams/x.png")}));

    // A folder of the library that is a link to somewhere else is not followed.
    const QString outside = dir.filePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    ASSERT_TRUE(QFile::link(outside, library() + QStringLiteral("/linked")));
    // c.mp3 comes first and its target is inside the library, yet it must be absent afterwards:
    // one target outside refuses the whole import.
    write({{QStringLiteral("teams.json"), R"([{"id":"a"}])"},
           {QStringLiteral("library/c.mp3"), "c"},
           {QStringLiteral("library/linked/evil.mp3"), "evil"}});
    const QString error = importFails();
    EXPECT_TRUE(error.contains(QStringLiteral("außerhalb der Bibliothek"))) << error.toStdString();
    EXPECT_TRUE(QDir(outside).isEmpty());
    EXPECT_FALSE(QFile::exists(library() + QStringLiteral("/c.mp3")));
}

// Without a confirmed preview the library's files stay: a file of other content keeps its name and
// the package's goes beside it under the next free name; the same bytes (at the name or at a
// numbered name an earlier import left) are taken as they are. A confirmed import replaces.
TEST_F(Archive, AnUnconfirmedImportKeepsLibraryFilesOfOtherContent) {
    struct Case {
        const char* name;
        KvoLibraryFileClash clash;
        QList<QPair<QString, QByteArray>> before;      // library files before the import
        QByteArray incoming;                           // the package's song.wav
        QList<QPair<QString, QByteArray>> after;       // every library file afterwards
        QMap<QString, QString> movedTo;
    };
    const QString song = QStringLiteral("song.wav");
    const QByteArray blau = "Blau's own music";
    const QByteArray other = "19 bytes of nothing";
    const Case cases[] = {
        {"other content goes beside", KvoLibraryFileClash::KeepOther, {{song, blau}}, other,
         {{QStringLiteral("song-1.wav"), other}, {song, blau}}, {{song, QStringLiteral("song-1.wav")}}},
        {"the next free name", KvoLibraryFileClash::KeepOther,
         {{song, blau}, {QStringLiteral("song-1.wav"), "third"}}, other,
         {{QStringLiteral("song-1.wav"), "third"}, {QStringLiteral("song-2.wav"), other}, {song, blau}},
         {{song, QStringLiteral("song-2.wav")}}},
        {"the same bytes are taken", KvoLibraryFileClash::KeepOther, {{song, blau}}, blau, {{song, blau}}, {}},
        {"the same bytes an earlier import left beside", KvoLibraryFileClash::KeepOther,
         {{song, blau}, {QStringLiteral("song-1.wav"), other}}, other,
         {{QStringLiteral("song-1.wav"), other}, {song, blau}}, {{song, QStringLiteral("song-1.wav")}}},
        {"a free name is written as it is", KvoLibraryFileClash::KeepOther, {}, other, {{song, other}}, {}},
        {"a confirmed import replaces", KvoLibraryFileClash::Replace, {{song, blau}}, other, {{song, other}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one library folder; a song-1.wav left by an earlier case would shift the
        // next free name to song-2.wav.
        QDir(library()).removeRecursively();
        for (const auto& [path, bytes] : c.before) {
            writeFile(library() + QStringLiteral("/teams/Gruen/") + path, bytes);
        }
        write({{QStringLiteral("teams.json"), R"([{"id":"gruen","track":"teams/Gruen/song.wav"}])"},
               {QStringLiteral("library/teams/Gruen/song.wav"), c.incoming}});
        KvoZipReader reader(zip());
        const KvoTeamPackageContents contents = kvoReadTeamPackage(reader, {}, std::int64_t{1} << 40);
        const KvoExtractedMedia extracted = kvoExtractTeamPackageMedia(reader, contents.media, library(), {}, c.clash);
        // The count is 1 also where the library already held the same bytes and no new file
        // appeared.
        EXPECT_EQ(extracted.fileCount, 1);
        QMap<QString, QString> movedTo;
        // The cases give bare file names, the import reports paths relative to the library:
        // teams/Gruen/song.wav moved to teams/Gruen/song-1.wav. A file that keeps its name has no
        // entry.
        for (auto it = c.movedTo.begin(); it != c.movedTo.end(); ++it) {
            movedTo.insert(QStringLiteral("teams/Gruen/") + it.key(), QStringLiteral("teams/Gruen/") + it.value());
        }
        EXPECT_EQ(extracted.movedTo, movedTo);
        // The order counts in the comparison below: song-1.wav is expected before song.wav, as '-'
        // sorts before '.', so the lists in the cases follow that order.
        QStringList expectedFiles;
        for (const auto& [path, bytes] : c.after) {
            expectedFiles.append(QStringLiteral("teams/Gruen/") + path);
            EXPECT_EQ(readFile(library() + QStringLiteral("/teams/Gruen/") + path), bytes) << path.toStdString();
        }
        EXPECT_EQ(kvoFilesBelow(library()), expectedFiles) << "nothing else, no staging folder left";
    }
}
