// What a killed run leaves behind: the next start removes the program's own temporary files and
// folders, and never a coach's file that only looks alike.
#include "store/kvo_leftover_files.h"

#include "control_center/kvo_zip_archive.h"
#include "kvo_test_page.h"
#include "remote/kvo_upload_staging.h"
#include "store/kvo_store_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every entry below folder, as paths relative to it, folders with a trailing "/".
QStringList entriesBelow(const QString& folder) {
    QStringList found;
    const QDir root(folder);
    const QFileInfoList entries =
        root.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink()) {
            found.append(entry.fileName() + QLatin1Char('/'));
            for (const QString& inner : entriesBelow(entry.absoluteFilePath())) {
                found.append(entry.fileName() + QLatin1Char('/') + inner);
            }
        } else {
            found.append(entry.fileName());
        }
    }
    return found;
}

// The name the C library's mkstemp gives for a template ending in XXXXXX, as the ZIP writer makes
// its temporary file beside the archive; the file is left behind.
QString mkstempName(const QString& folder, const QString& prefix) {
    QByteArray path = QFile::encodeName(QDir(folder).filePath(prefix + QStringLiteral("XXXXXX")));
    const int fd = ::mkstemp(path.data());
    EXPECT_GE(fd, 0);
    if (fd >= 0) {
        ::close(fd);
    }
    return QFileInfo(QFile::decodeName(path)).fileName();
}

// A lock file as the program writes one, naming a process that has ended.
QByteArray staleLockText(const QString& scratch) {
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    EXPECT_TRUE(gone.waitForStarted(30000));
    const qint64 pid = gone.processId();
    EXPECT_TRUE(gone.waitForFinished(30000));
    QByteArray text;
    {
        QLockFile probe(scratch + QStringLiteral("/probe.lock"));
        EXPECT_TRUE(probe.tryLock(0));
        QFile written(scratch + QStringLiteral("/probe.lock"));
        EXPECT_TRUE(written.open(QIODevice::ReadOnly));
        text = written.readAll();
    }
    return QByteArray::number(pid) + text.mid(text.indexOf('\n'));
}

} // namespace

TEST(LeftoverFiles, OnlyTheProgramsOwnTemporaryNamesAreLeftovers) {
    using P = KvoLeftoverPlace;
    const struct {
        P place;
        const char* name;
        bool folder;
        bool own;
    } rows[] = {
        {P::incoming, "upload-Ab12Cd", false, true}, // a received body
        {P::incoming, "upload-Ab12Cd", true, true},  // an upload folder
        {P::incoming, "received-x9Y8z7.zip", false, true},
        {P::incoming, "upload-Ab12C", false, false},
        {P::incoming, "upload-Ab12Cd.zip", false, false},
        {P::incoming, "upload-Ab_2Cd", false, false},
        {P::incoming, "Team-Paket.zip", false, false}, // a shared package waiting for its import
        {P::incoming, "received-x9Y8z7.zip", true, false},
        {P::outgoing, "team-package-Qw3rTy.zip", false, true},
        {P::outgoing, "team-package-Qw3rTy.zip.aB3dE6", false, true},
        {P::outgoing, "team-package-Qw3rTy.zip.part", false, false},
        {P::outgoing, "upload-Ab12Cd", false, false},
        {P::exports, "Korvanto_Teams_20261217_090000.zip.aB3dE6", false, true},
        {P::exports, "Korvanto_Team_Rot Weiß_20261217_090000.zip.aB3dE6", false, true},
        {P::exports, "Korvanto_Teams_20261217_090000.zip", false, false}, // a finished export
        {P::exports, "Korvanto_Teams_20261217_090000.zip.aB3dE", false, false},
        {P::exports, "Korvanto_Teams_20261217.zip.aB3dE6", false, false},
        {P::exports, "Korvanto_Rot_2025-26_20261217_090000.zip.aB3dE6", false, false},
        {P::exports, "Urlaub.zip.aB3dE6", false, false},
        {P::exports, "Korvanto_Teams_20261217_090000.zip.aB3dE6", true, false},
        {P::exports, "upload-Ab12Cd", false, false},
        {P::exports, "team-package-Qw3rTy.zip", false, false},
        // An export under the mark of an unfinished file, and the ZIP writer's temporary file of it.
        {P::exports, "Korvanto_Teams_20261217_090000.zip.kvo-partial-aB3dE6", false, true},
        {P::exports, "Korvanto_Team_Rot_20261217_090000.zip.kvo-partial-aB3dE6.Zz9Yy8", false, true},
        // A download folder belongs to the person: only the mark is the program's.
        {P::downloads, "Korvanto_Teams_20261217_090000.zip.kvo-partial-aB3dE6", false, true},
        {P::downloads, "Korvanto_Team_Rot Weiß_20261217_090000.zip.kvo-partial-aB3dE6", false, true},
        {P::downloads, "Korvanto_Teams_20261217_090000.zip.kvo-partial-aB3dE6.Zz9Yy8", false, true},
        {P::downloads, "Korvanto_Teams_20261217_120000.zip.backup", false, false},
        {P::downloads, "Korvanto_Team_Mein Team_20261217_120000.zip.kopie1", false, false},
        {P::downloads, "Korvanto_Teams_20261217_090000.zip.aB3dE6", false, false},
        {P::downloads, "Korvanto_Teams_20261217_090000.zip.kvo-partial-aB3dE", false, false},
        {P::downloads, "Urlaub.zip.kvo-partial-aB3dE6", false, false},
        {P::downloads, "Korvanto_Teams_20261217_090000.zip.kvo-partial-aB3dE6", true, false},
        {P::downloads, "Korvanto_Teams_20261217_090000.zip", false, false},
        {P::downloads, "received-x9Y8z7.zip", false, false},
        {P::seasonArchives, "Korvanto_Rot_2025-26_20261217_090000.zip.aB3dE6", false, true},
        {P::seasonArchives, "Korvanto_Rot_2025-26_20261217_090000-1.zip.aB3dE6", false, true},
        {P::seasonArchives, "Korvanto_Rot_2025-26_20261217_090000.zip", false, false},
        {P::seasonArchives, "Rot_2025-26_20261217_090000.zip.aB3dE6", false, false},
        // An archive under the mark until its index lists it, and the ZIP writer's file of it.
        {P::seasonArchives, "Korvanto_Rot_2025-26_20261217_090000.zip.kvo-partial-aB3dE6", false, true},
        {P::seasonArchives, "Korvanto_Rot_2025-26_20261217_090000-1.zip.kvo-partial-aB3dE6.Zz9Yy8", false, true},
        {P::seasonArchives, "Korvanto_Rot_2025-26_20261217_090000.zip.kvo-partial-aB3dE", false, false},
        {P::seasonArchives, "Korvanto_Rot_2025-26_20261217_090000.zip.kvo-partial-aB3dE6", true, false},
        {P::library, ".import-aB3dE6", true, true},
        {P::library, ".import-aB3dE6", false, false},
        {P::library, "import-aB3dE6", true, false},
        {P::library, "upload-Ab12Cd", false, false},
        {P::library, "teams", true, false},
        {P::songDownloads, "song.mp3.pellar-download", false, true},
        {P::songDownloads, "Kür 2026.wav.pellar-download", false, true},
        {P::songDownloads, "song.mp3.pellar-download", true, false},
        {P::songDownloads, ".pellar-download", false, false},
        {P::songDownloads, "song.mp3.pellar-backup", false, false},
        {P::songDownloads, "song.pellar-download.mp3", false, false},
        {P::songDownloads, "song.mp3", false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.name) + (row.folder ? " (folder) in " : " in ") +
                     std::to_string(static_cast<int>(row.place)));
        EXPECT_EQ(kvoIsOwnLeftover(row.place, QString::fromUtf8(row.name), row.folder), row.own);
    }
}

// The names as the program's makers really give them are recognised.
TEST(LeftoverFiles, NamesOfTheRealMakersAreRecognised) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto temporaryFileName = [&folder](const QString& pattern) {
        QTemporaryFile file(folder.filePath(pattern));
        EXPECT_TRUE(file.open());
        return QFileInfo(file.fileName()).fileName();
    };
    using P = KvoLeftoverPlace;
    for (int round = 0; round < 20; ++round) {
        EXPECT_TRUE(kvoIsOwnLeftover(P::incoming, temporaryFileName(QStringLiteral("upload-XXXXXX")), false));
        EXPECT_TRUE(
            kvoIsOwnLeftover(P::incoming, temporaryFileName(QStringLiteral("received-XXXXXX.zip")), false));
        const QString package = temporaryFileName(QStringLiteral("team-package-XXXXXX.zip"));
        EXPECT_TRUE(kvoIsOwnLeftover(P::outgoing, package, false));
        EXPECT_TRUE(
            kvoIsOwnLeftover(P::outgoing, mkstempName(folder.path(), package + QLatin1Char('.')), false));
        EXPECT_TRUE(kvoIsOwnLeftover(
            P::exports, mkstempName(folder.path(), QStringLiteral("Korvanto_Teams_20261217_090000.zip.")),
            false));
        EXPECT_TRUE(kvoIsOwnLeftover(
            P::seasonArchives,
            mkstempName(folder.path(), QStringLiteral("Korvanto_Rot_2025-26_20261217_090000.zip.")), false));
        EXPECT_TRUE(kvoIsOwnLeftover(
            P::seasonArchives,
            QFileInfo(kvoReserveMarkedName(folder.filePath(QStringLiteral("Korvanto_Rot_2025-26_20261217_090000-1.zip"))))
                .fileName(),
            false));
        QTemporaryDir staging(folder.filePath(QStringLiteral(".import-XXXXXX")));
        ASSERT_TRUE(staging.isValid());
        EXPECT_TRUE(kvoIsOwnLeftover(P::library, QFileInfo(staging.path()).fileName(), true));
        KvoUploadStaging upload(folder.path());
        ASSERT_TRUE(upload.isValid());
        const QString uploadFolder =
            QFileInfo(upload.filePath(QStringLiteral("standalone.zip"))).dir().dirName();
        EXPECT_TRUE(kvoIsOwnLeftover(P::incoming, uploadFolder, true)) << uploadFolder.toStdString();
    }
}

// A data root and download folders as a killed run leaves them, beside the coach's own files.
TEST(LeftoverFiles, AStartSweepsEveryFolderOfItsOwnAndKeepsEverythingElse) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    KvoScopedEnv localAppData("LOCALAPPDATA", home.filePath(QStringLiteral("local")));
    KvoScopedEnv userProfile("USERPROFILE", home.filePath(QStringLiteral("profile")));
    KvoScopedEnv homeEnv("HOME", home.filePath(QStringLiteral("home")));
    KvoScopedEnv xdgConfig("XDG_CONFIG_HOME", home.filePath(QStringLiteral("home/.config")));
    const QString root = home.filePath(QStringLiteral("local/Korvanto"));
    const QString profileDownloads = home.filePath(QStringLiteral("profile/Downloads"));
    const QString desktopDownloads = home.filePath(QStringLiteral("home/Downloads"));

    const QStringList leftovers{
        root + QStringLiteral("/incoming/upload-Ab12Cd"),
        root + QStringLiteral("/incoming/received-x9Y8z7.zip"),
        root + QStringLiteral("/incoming/upload-kill01/standalone.zip"),
        root + QStringLiteral("/outgoing/team-package-Qw3rTy.zip"),
        root + QStringLiteral("/outgoing/team-package-Qw3rTy.zip.aB3dE6"),
        root + QStringLiteral("/exports/Korvanto_Teams_20261217_090000.zip.aB3dE6"),
        root + QStringLiteral("/data/season_archives/r/Korvanto_Rot_2025-26_20261217_090000.zip.aB3dE6"),
        root + QStringLiteral("/library/.import-aB3dE6/teams/Rot/main/song.mp3"),
        root + QStringLiteral("/data/season_archives/r/Korvanto_Rot_2025-26_20261217_090000-1.zip.kvo-partial-aB3dE6"),
        // A partner's song being downloaded beside its target, at any depth below the library.
        root + QStringLiteral("/library/teams/Rot/main/song.mp3.pellar-download"),
        root + QStringLiteral("/library/Halle/Musik/2026/Kür.wav.pellar-download"),
        root + QStringLiteral("/exports/Korvanto_Teams_20261217_090000.zip.kvo-partial-aB3dE6"),
        root + QStringLiteral("/exports/Korvanto_Teams_20261217_120000.zip.backup"),
        profileDownloads + QStringLiteral("/Korvanto_Team_Rot_20261217_090000.zip.kvo-partial-aB3dE6"),
        desktopDownloads + QStringLiteral("/Korvanto_Teams_20261217_090000.zip.kvo-partial-Zz9Yy8.aB3dE6"),
    };
    const QStringList kept{
        root + QStringLiteral("/incoming/Team-Paket.zip"),
        root + QStringLiteral("/incoming/upload-Ab12Cd.zip"),
        root + QStringLiteral("/exports/Korvanto_Teams_20261217_090000.zip"),
        root + QStringLiteral("/data/season_archives/r/Korvanto_Rot_2025-26_20261217_090000.zip"),
        root + QStringLiteral("/data/studio_config.json.tmp"),
        root + QStringLiteral("/library/teams/Rot/main/song.mp3"),
        root + QStringLiteral("/library/teams/Rot/main/upload-Ab12Cd"),
        root + QStringLiteral("/library/import-aB3dE6/x.mp3"),
        // The song's copy kept while a download replaces it, which may be the only one left.
        root + QStringLiteral("/library/teams/Rot/main/song.mp3.pellar-backup"),
        root + QStringLiteral("/library/teams/Rot/main/song.pellar-download.mp3"),
        profileDownloads + QStringLiteral("/song.mp3.pellar-download"),
        profileDownloads + QStringLiteral("/Korvanto_Teams_20261217_090000.zip"),
        profileDownloads + QStringLiteral("/upload-Ab12Cd"),
        profileDownloads + QStringLiteral("/team-package-Qw3rTy.zip"),
        profileDownloads + QStringLiteral("/Urlaub.zip.aB3dE6"),
        // The coach's own copies that only look like an unfinished export.
        profileDownloads + QStringLiteral("/Korvanto_Teams_20261217_120000.zip.backup"),
        profileDownloads + QStringLiteral("/Korvanto_Team_Mein Team_20261217_120000.zip.kopie1"),
        desktopDownloads + QStringLiteral("/Korvanto_Team_Rot_20261217_090000.zip.aB3dE6"),
        desktopDownloads + QStringLiteral("/received-x9Y8z7.zip"),
        desktopDownloads + QStringLiteral("/Korvanto_Rot_2025-26_20261217_090000.zip.aB3dE6"),
    };
    for (const QString& path : leftovers + kept) {
        ASSERT_TRUE(writeFile(path, "x")) << path.toStdString();
    }
    ASSERT_TRUE(
        writeFile(root + QStringLiteral("/incoming/upload-kill01/upload.lock"), staleLockText(home.path())));
    // An upload that runs while the program starts (another program on the same data) keeps its
    // folder; a link that looks like a leftover is neither followed nor removed.
    KvoUploadStaging running(root + QStringLiteral("/incoming"));
    ASSERT_TRUE(running.isValid());
    ASSERT_TRUE(writeFile(running.filePath(QStringLiteral("standalone.zip")), "running"));
    const QString link = root + QStringLiteral("/outgoing/team-package-Lnk123.zip");
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/library/teams/Rot/main/song.mp3"), link));

    EXPECT_EQ(kvoSweepLeftoversAtStart(), leftovers.size());
    for (const QString& path : leftovers) {
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    }
    for (const QString& path : kept + QStringList{running.filePath(QStringLiteral("standalone.zip"))}) {
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/library/.import-aB3dE6")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/incoming/upload-kill01")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/data/season_archives/r")))
        << "the team's archive folder stays";
    EXPECT_EQ(kvoSweepLeftoversAtStart(), 0)
        << entriesBelow(home.path()).join(QLatin1Char(' ')).toStdString();

    // One file: its log line.
    ASSERT_TRUE(writeFile(leftovers.last(), "x"));
    const int swept = kvoSweepLeftoversAtStart();
    EXPECT_EQ(swept, 1);
    EXPECT_EQ(kvoLeftoversRemovedText(swept), QStringLiteral("1 verwaiste temporäre Datei entfernt"));
}

// The start logs the sweep only when it removed something: one file in the singular, more in the plural.
TEST(LeftoverFiles, TheSweepsLogLineCountsOneFileInTheSingular) {
    const struct {
        int count;
        const char* text;
    } rows[] = {
        {1, "1 verwaiste temporäre Datei entfernt"},
        {2, "2 verwaiste temporäre Dateien entfernt"},
        {12, "12 verwaiste temporäre Dateien entfernt"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(kvoLeftoversRemovedText(row.count), QString::fromUtf8(row.text)) << row.count;
    }
}

// An export into a download folder: while it is packed, every file it has there carries the mark the
// start sweeps in that folder; then only the finished file is left, replacing an older one of its name.
TEST(LeftoverFiles, AnExportIntoADownloadFolderIsUnfinishedOnlyUnderTheMark) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString source = folder.filePath(QStringLiteral("source/song.mp3"));
    ASSERT_TRUE(writeFile(source, QByteArray(64 * 1024, 's')));
    const QString downloads = folder.filePath(QStringLiteral("Downloads"));
    const QString zip = downloads + QStringLiteral("/Korvanto_Teams_20261217_090000.zip");
    ASSERT_TRUE(writeFile(zip, "an older export"));
    QStringList whilePacking;
    kvoWriteZipFileUnderMark(zip, {{QStringLiteral("library/song.mp3"), {}, source, true}},
                             [&](std::int64_t) {
                                 if (whilePacking.isEmpty()) {
                                     whilePacking = entriesBelow(downloads);
                                 }
                             });
    ASSERT_FALSE(whilePacking.isEmpty());
    for (const QString& name : whilePacking) {
        if (name != QFileInfo(zip).fileName()) {
            EXPECT_TRUE(kvoIsOwnLeftover(KvoLeftoverPlace::downloads, name, false)) << name.toStdString();
            EXPECT_TRUE(kvoIsOwnLeftover(KvoLeftoverPlace::exports, name, false)) << name.toStdString();
        }
    }
    EXPECT_GE(whilePacking.size(), 2) << whilePacking.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(entriesBelow(downloads), QStringList{QFileInfo(zip).fileName()});
    QFile written(zip);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.read(2) == "PK");
    // The permissions of any new file, not the private ones of a temporary file.
    const QString plain = folder.filePath(QStringLiteral("plain"));
    ASSERT_TRUE(writeFile(plain, "x"));
    EXPECT_EQ(written.permissions(), QFileInfo(plain).permissions());

    // A failure leaves nothing, not even under the mark; the older file stays.
    EXPECT_THROW(kvoWriteZipFileUnderMark(zip, {{QStringLiteral("library/gone.mp3"), {},
                                                 folder.filePath(QStringLiteral("gone.mp3")), true}}),
                 KvoStoreError);
    EXPECT_EQ(entriesBelow(downloads), QStringList{QFileInfo(zip).fileName()});
}
