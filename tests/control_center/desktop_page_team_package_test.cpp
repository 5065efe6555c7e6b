/*
 * Exports and imports team packages, zip files with team data and music, on a page built for the
 * test. The fixture puts temporary folders in place of the user's profile and home and answers the
 * import preview and the file picker itself. Most tests write a package with kvoWriteZipFile or
 * let the page export one, run the page's task while the test clock moves on, and then compare
 * teams, files, log lines and notices. Others hold the worker threads back to fix the order of
 * events, or feed the incoming queue and the host's upload route.
 */
#include "audio/kvo_completion.h"
#include "audio/kvo_host_playback.h"
#include "control_center/kvo_team_package_dialogs.h"
#include "control_center/kvo_team_packages.h"
#include "control_center/kvo_zip_archive.h"
#include "kvo_fake_file_picker.h"
#include "kvo_fake_window.h"
#include "kvo_package_test_files.h"
#include "kvo_test_page.h"
#include "main/desktop_page_state.h"
#include "model/kvo_segment.h"
#include "model/kvo_team.h"
#include "model/kvo_team_modified_marker.h"
#include "server/kvo_host_server.h"
#include "server/kvo_server_router.h"
#include "store/kvo_local_state_restore.h"
#include "store/kvo_paths.h"
#include "store/kvo_store_error.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_sync.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QThreadPool>

#include "kvo_task_wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// With -p unzip prints the bytes of one entry to its output, so nothing is unpacked to disk.
QByteArray unzipEntry(const QString& zip, const QString& entry) {
    return kvoUnzipOutput({QStringLiteral("-p"), zip, entry});
}

// Answers the import preview with what the test set and remembers what it showed.
class FakePackageDialogs final : public KvoTeamPackageDialogs {
public:
    // True imports and false declines. No value stands for a dialog closed without an answer,
    // which the import reports as cancelled.
    std::optional<bool> answer = true;
    QList<KvoTeamImportPreview> shown;
    QCoro::Task<std::optional<bool>> confirmImport(KvoTeamImportPreview preview) override {
        // Grows by one with each preview, so a test can tell both that a preview was shown and
        // which import it belonged to.
        shown.append(preview);
        co_return std::optional<bool>(answer);
    }
};

// The order of the members matters: each temporary folder is declared before the environment
// variable that points to it, so the folder exists when the variable is set and outlives it. The
// page in t is built before the variables change, which is enough for the exports, as they look
// the folder up when they run.
struct TeamPackages : ::testing::Test {
    KvoTestPage t;
    QTemporaryDir profile;
    KvoScopedEnv userProfile{"USERPROFILE", profile.path()};
    // The desktop's download folder is looked up under HOME: never the real one.
    QTemporaryDir home;
    KvoScopedEnv homeEnv{"HOME", home.path()};
    KvoScopedEnv xdgConfig{"XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config"))};
    FakePackageDialogs dialogs;
    KvoFakeFilePicker picker;

    void SetUp() override {
        page().setTeamPackageDialogs(&dialogs);
        page().setFilePicker(&picker);
    }

    KorvantoDesktopPageState& page() { return *t.page; }
    QString library() { return page().teamLibrary().localLibraryRoot(); }
    // The export prefers this folder as long as USERPROFILE is set. The fixture does not create
    // it, so a zip found here also shows that the export made the folder.
    QString downloads() { return profile.filePath(QStringLiteral("Downloads")); }

    // Replaces the whole library. The first team becomes the current one, and an empty list leaves
    // no current team, so no id of an earlier library stays selected.
    void setTeams(const KvoJson& teams) {
        KvoTeamList list;
        for (const KvoJson& team : teams) {
            list.append(KvoTeam::fromJson(team));
        }
        page().teamLibrary().setTeams(list);
        page().teamLibrary().setCurrentId(list.isEmpty() ? std::nullopt
                                                         : std::optional<QString>(list.first().id()));
    }

    // Runs a page task to its end: worker results arrive as events, the page's waits on the clock.
    template <typename T> T run(QCoro::Task<T> task) {
        return kvoWaitWhileIdling(
            std::move(task), [this]() { t.clock.advance(50); }, 2000);
    }

    // The page's log lines carry a time prefix.
    QString lastLog() {
        // Cuts at the first "] " and keeps all that follows, so a text that contains "] " itself
        // stays whole. An empty log gives an empty string.
        return page()._logs.isEmpty() ? QString() : page()._logs.last().section(QStringLiteral("] "), 1);
    }
    bool logged(const QString& text) {
        for (const QString& line : page()._logs) {
            // The text must fill the line from the time prefix to its end; a longer message that
            // only contains it does not count.
            if (line.endsWith(QStringLiteral("] ") + text)) {
                return true;
            }
        }
        return false;
    }

    // A folder that does not exist gives an empty list, so tests can count zips in places where
    // nothing was ever written.
    QStringList zipsIn(const QString& folder) {
        return QDir(folder).entryList({QStringLiteral("*.zip")}, QDir::Files);
    }
};

KvoJson parse(const QByteArray& bytes) {
    // The bytes must be valid JSON, as the value is taken without looking at the error.
    return *kvoParseJson(bytes).value;
}

} // namespace

// Covers where each kind of track ends up in the package: files from outside the library get a
// path made of team name and kind, library files keep theirs, and the references in the packed
// teams follow.
TEST_F(TeamPackages, ExportPacksLibraryAndOutsideMediaByOwnerAndKind) {
    const QString outside = t.root.path() + QStringLiteral("/outside");
    kvoWriteFileBytes(library() + QStringLiteral("/teams/Beta/main/song.mp3"), QByteArray(3000, 's'));
    kvoWriteFileBytes(library() + QStringLiteral("/beat.mid"), QByteArray(10, 'm'));
    kvoWriteFileBytes(outside + QStringLiteral("/count.mp3"), QByteArray(20, 'c'));
    kvoWriteFileBytes(outside + QStringLiteral("/intro.wav"), QByteArray(30, 'i'));
    kvoWriteFileBytes(outside + QStringLiteral("/kuer.mp3"), QByteArray(40, 'k'));
    const std::string kuer = kvoToUtf8(outside + QStringLiteral("/kuer.mp3"));
    // Alpha uses only files from outside the library, and its main track a second time in a
    // program. Its extra track has neither id nor name, which puts it into the folder Einspieler.
    // Beta uses library files, among them a .mid, and names one file that does not exist.
    setTeams(KvoJson{
        {{"id", "a"},
         {"name", "Alpha"},
         {"track", kuer},
         {"czTrack", kvoToUtf8(outside + QStringLiteral("/count.mp3"))},
         {"extraTracks",
          {{{"id", ""}, {"name", ""}, {"track", kvoToUtf8(outside + QStringLiteral("/intro.wav"))}}}},
         {"mainPrograms", {{{"id", "p1"}, {"name", "Kür"}, {"track", kuer}}}}},
        {{"id", "b"},
         {"name", "Beta"},
         {"track", "teams/Beta/main/song.mp3"},
         {"czTrack", "beat.mid"},
         {"extraTracks", {{{"id", "x"}, {"name", "X"}, {"track", "missing.mp3"}}}},
         {"mainPrograms", {{{"id", "p2"}, {"name", "Zwei"}, {"track", "teams/Beta/main/song.mp3"}}}}}});
    run(page()._teamPackages->_exportTeamZip());
    const QStringList zips = zipsIn(downloads());
    ASSERT_EQ(zips.size(), 1) << page()._logs.join(QLatin1Char('\n')).toStdString();
    // All teams are exported, so the name carries no team name, only a stamp of eight and six
    // digits.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Korvanto_Teams_\\d{8}_\\d{6}\\.zip$")).match(zips[0]).hasMatch())
        << zips[0].toStdString();
    const QString zip = downloads() + QLatin1Char('/') + zips[0];
    // Compared as one string, so a failure shows the full lists. The order counts: the three JSON
    // entries first, then the media team by team. kuer.mp3 stands here once although two
    // references lead to it.
    EXPECT_EQ(kvoUnzipNames(zip).join(QLatin1Char(' ')),
              QStringList({QStringLiteral("manifest.json"), QStringLiteral("studio_config.json"),
                           QStringLiteral("teams.json"), QStringLiteral("library/teams/Alpha/main/kuer.mp3"),
                           QStringLiteral("library/teams/Alpha/cadenzo/count.mp3"),
                           QStringLiteral("library/teams/Alpha/extra/Einspieler/intro.wav"),
                           QStringLiteral("library/teams/Beta/main/song.mp3")})
                  .join(QLatin1Char(' ')));
    const KvoJson manifest = parse(unzipEntry(zip, QStringLiteral("manifest.json")));
    EXPECT_EQ(manifest["scope"], "all");
    EXPECT_EQ(manifest["fileCount"], 5); // the .mid is counted without an entry
    // kuer.mp3 counts once with 40 bytes, then 20, 30 and 3000 for the other packed files and 10
    // for the .mid, which makes 3100.
    EXPECT_EQ(manifest["mediaBytes"], 40 + 20 + 30 + 3000 + 10);
    // A missing file does not stop the export; its reference is listed here and stays in the
    // packed team as it was.
    EXPECT_EQ(manifest["missing"], KvoJson({"missing.mp3"}));
    EXPECT_EQ(manifest["teamIds"], KvoJson({"a", "b"}));
    const KvoJson teams = parse(unzipEntry(zip, QStringLiteral("teams.json")));
    EXPECT_EQ(teams[0]["czTrack"], "teams/Alpha/cadenzo/count.mp3");
    EXPECT_EQ(teams[0]["mainPrograms"][0]["track"], "teams/Alpha/main/kuer.mp3")
        << "the program's track is the team's own, packed once";
    // The .mid has no entry in the package, so its reference is left as it is in the library.
    EXPECT_EQ(teams[1]["czTrack"], "beat.mid");
    EXPECT_EQ(teams[1]["extraTracks"][0]["track"], "missing.mp3");
    EXPECT_EQ(page().teamLibrary().teams()[0].czTrack(), outside + QStringLiteral("/count.mp3"))
        << "the library is not changed";
    EXPECT_TRUE(lastLog().startsWith(QStringLiteral("Team-ZIP exportiert: 2 Teams, 5 Dateien -> ")))
        << lastLog().toStdString();
    EXPECT_FALSE(page()._teamPackages->exportRunning());
    EXPECT_FALSE(page().exportProgressShown());
}

// Outside tracks of the same file name, in teams of different or equal names and in two programs of
// one team: after the transfer every team and program plays its own music.
TEST_F(TeamPackages, OutsideTracksOfTheSameNameArriveAsEachTeamsOwnMusic) {
    const QString outside = t.root.path() + QStringLiteral("/outside");
    // Four files that share the name song.mp3 but differ in length and content, so a mix-up cannot
    // go unnoticed.
    const struct {
        const char* folder;
        QByteArray bytes;
    } sources[] = {{"rot", QByteArray(300, 'r')},
                   {"blau", QByteArray(400, 'b')},
                   {"rot2", QByteArray(500, '2')},
                   {"kuer", QByteArray(600, 'k')}};
    QHash<QString, QByteArray> hashOf; // source folder -> SHA-256 of its song.mp3
    for (const auto& source : sources) {
        kvoWriteFileBytes(outside + QLatin1Char('/') + QLatin1String(source.folder) +
                              QStringLiteral("/song.mp3"),
                          source.bytes);
        hashOf.insert(QLatin1String(source.folder),
                      QCryptographicHash::hash(source.bytes, QCryptographicHash::Sha256));
    }
    // Full path of the song in one of the source folders, in UTF-8 for the team's JSON.
    const auto song = [&outside](const char* folder) {
        return kvoToUtf8(outside + QLatin1Char('/') + QLatin1String(folder) + QStringLiteral("/song.mp3"));
    };
    // The names Rot and rot differ only in case, which would give both teams one folder where case
    // does not count. The third team also has two programs, the first with the team's own song and
    // the second with another one of the same file name.
    setTeams(KvoJson{{{"id", "r"}, {"name", "Rot"}, {"track", song("rot")}},
                     {{"id", "b"}, {"name", "Blau"}, {"track", song("blau")}},
                     {{"id", "r2"},
                      {"name", "rot"},
                      {"track", song("rot2")},
                      {"mainPrograms",
                       {{{"id", "p1"}, {"name", "Hauptlied"}, {"track", song("rot2")}},
                        {{"id", "p2"}, {"name", "Kür"}, {"track", song("kuer")}}}},
                      {"activeProgramId", "p1"}}});
    run(page()._teamPackages->_exportTeamZip());
    ASSERT_EQ(zipsIn(downloads()).size(), 1) << page()._logs.join(QLatin1Char('\n')).toStdString();
    const QString zip = downloads() + QLatin1Char('/') + zipsIn(downloads())[0];
    // The teams hold five references, but the third team and its first program share a file, so
    // four files are packed.
    EXPECT_EQ(parse(unzipEntry(zip, QStringLiteral("manifest.json")))["fileCount"], 4);

    // A receiver that has none of it.
    setTeams(KvoJson::array());
    // The import has to bring all the music itself; a file left over from before would hide one
    // that the package lacks.
    ASSERT_TRUE(QDir(library()).removeRecursively());
    run(page()._teamPackages->_importTeamZipFromPath(zip));
    ASSERT_EQ(page().teamLibrary().teams().size(), 3) << page()._logs.join(QLatin1Char('\n')).toStdString();
    const auto hashAt = [this](const QString& reference) {
        const std::optional<QString> file = page().teamLibrary().resolveLibraryFileNow(reference);
        // EXPECT, because the lambda returns a value. A reference that leads nowhere gives an
        // empty hash, which then also fails the comparison.
        EXPECT_TRUE(file) << reference.toStdString();
        return file ? QCryptographicHash::hash(kvoReadFileBytes(*file), QCryptographicHash::Sha256)
                    : QByteArray();
    };
    // Each row names a place that plays music and the folder its bytes must come from. The first
    // two teams were stored without programs, yet resolvedMainPrograms gives them one at index 0,
    // and it must play the team's own track.
    const struct {
        int team;
        std::optional<int> program; // none: the team's own track
        const char* source;
    } expected[] = {{0, std::nullopt, "rot"},
                    {0, 0, "rot"},
                    {1, std::nullopt, "blau"},
                    {1, 0, "blau"},
                    {2, std::nullopt, "rot2"},
                    {2, 0, "rot2"},
                    {2, 1, "kuer"}};
    for (const auto& row : expected) {
        const KvoTeam team = page().teamLibrary().teams()[row.team];
        // value() gives an empty program when the index is out of range, so a lost program shows
        // up as an empty reference and not as a crash.
        const QString reference =
            row.program ? team.resolvedMainPrograms().value(*row.program).track() : team.track();
        SCOPED_TRACE(team.name().toStdString() + " " + std::to_string(row.program.value_or(-1)) + " " +
                     reference.toStdString());
        // The sender's songs were named by absolute paths, which would mean nothing on a receiver.
        EXPECT_FALSE(QDir::isAbsolutePath(reference));
        EXPECT_EQ(hashAt(reference).toHex(), hashOf.value(QLatin1String(row.source)).toHex());
    }
}

// A package brings another team of the receiver's team name: its music goes into a folder of its
// own, the receiver's song keeps its bytes, and the receiver's team gains none of the other's tracks.
TEST_F(TeamPackages, AnIncomingTeamOfALocalTeamsNameGetsAFolderOfItsOwn) {
    // Three contents of different length: whichever file ends up under a reference, its hash tells
    // whose it is.
    const QByteArray mine(600, 'm');
    const QByteArray theirs(700, 't');
    const QByteArray intro(80, 'i');
    kvoWriteFileBytes(library() + QStringLiteral("/teams/Rot/main/song.mp3"), mine);
    setTeams(KvoJson{{{"id", "mine"}, {"name", "Rot"}, {"track", "teams/Rot/main/song.mp3"}}});
    const QString zip = t.root.path() + QStringLiteral("/rot.zip");
    // The package names its song with the very path that the receiver's own song has, but under
    // another team id. The extra track is there to see whether it ends up with the wrong team.
    const KvoJson state{{"teams",
                         {{{"id", "theirs"},
                           {"name", "Rot"},
                           {"track", "teams/Rot/main/song.mp3"},
                           {"extraTracks", {{{"id", "e"}, {"name", "Intro"},
                                             {"track", "teams/Rot/extra/Intro/intro.flac"}}}}}}}};
    kvoWriteZipFile(zip, {{QStringLiteral("studio_config.json"), kvoJsonIndented(state)},
                          {QStringLiteral("library/teams/Rot/main/song.mp3"), theirs},
                          {QStringLiteral("library/teams/Rot/extra/Intro/intro.flac"), intro}});
    // An unresolved reference gives an empty string, which never equals the hex form of a hash.
    const auto hashAt = [this](const QString& reference) {
        const std::optional<QString> file = page().teamLibrary().resolveLibraryFileNow(reference);
        return file ? QCryptographicHash::hash(kvoReadFileBytes(*file), QCryptographicHash::Sha256)
                          .toHex()
                          .toStdString()
                    : std::string();
    };
    const auto sha = [](const QByteArray& bytes) {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
    };
    // Four imports: with and without the preview, and each of them twice. The second round finds
    // the team theirs already stored, so it must update that team in its folder and not make a
    // third team or another folder.
    for (const bool ask : {true, false}) {
        // The same package arrives again while the other "Rot" is in the library already.
        for (const char* round : {"first import", "the same package again"}) {
            SCOPED_TRACE(std::string(ask ? "the preview was shown, " : "without preview, ") + round);
            run(page()._teamPackages->_importTeamZipBytes(zip, QStringLiteral("Halle"), ask));
            // Run after each import because it adds extra tracks to teams from what lies in the
            // library. If the music of both teams shared a folder, the local team could pick up
            // intro.flac here.
            run(page().teamLibrary().recoverMissingExtraTracksFromLibrary());
            const KvoTeamList teams = page().teamLibrary().teams();
            ASSERT_EQ(teams.size(), 2) << page()._logs.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(teams[0].id(), QStringLiteral("mine"));
            EXPECT_EQ(hashAt(teams[0].track()), sha(mine)) << teams[0].track().toStdString();
            EXPECT_TRUE(teams[0].extraTracks().isEmpty())
                << teams[0].extraTracks().value(0).track().toStdString();
            EXPECT_EQ(teams[1].id(), QStringLiteral("theirs"));
            EXPECT_EQ(hashAt(teams[1].track()), sha(theirs)) << teams[1].track().toStdString();
            ASSERT_EQ(teams[1].extraTracks().size(), 1);
            EXPECT_EQ(hashAt(teams[1].extraTracks()[0].track()), sha(intro));
            // The local team holds teams/Rot, so the other one gets the same name with a number.
            EXPECT_TRUE(teams[1].track().startsWith(QStringLiteral("teams/Rot (2)/")))
                << teams[1].track().toStdString();
        }
        // Back to the local team alone, in the library and on disk, so that the pass without
        // preview also starts with a true first import.
        page().teamLibrary().setTeams({page().teamLibrary().teams()[0]});
        ASSERT_TRUE(QDir(library() + QStringLiteral("/teams/Rot (2)")).removeRecursively());
    }
}

// Follows the choice of folder step by step. Each step adds or removes one thing, and the zips in
// all folders are counted so that an export into the wrong one is seen.
TEST_F(TeamPackages, ExportFileNameAndFolder) {
    setTeams(KvoJson{{{"id", "a"}, {"name", "Alpha Team"}}, {{"id", "b"}, {"name", "Beta"}}});
    // The id is given with spaces around it and still selects the team.
    run(page()._teamPackages->_exportTeamZip(QStringList{QStringLiteral(" a ")}));
    ASSERT_EQ(zipsIn(downloads()).size(), 1);
    // A selection of one team puts that team's name into the file name, spaces included.
    EXPECT_TRUE(zipsIn(downloads())[0].startsWith(QStringLiteral("Korvanto_Team_Alpha Team_")));
    const KvoJson manifest = parse(
        unzipEntry(downloads() + QLatin1Char('/') + zipsIn(downloads())[0], QStringLiteral("manifest.json")));
    EXPECT_EQ(manifest["scope"], "selection");
    EXPECT_EQ(manifest["teamCount"], 1);

    // Without USERPROFILE and without a download folder in the home, the file goes to the data
    // root's exports folder; no folder is made in the home.
    qunsetenv("USERPROFILE");
    run(page()._teamPackages->_exportTeamZip());
    EXPECT_EQ(zipsIn(kvoDataRoot() + QStringLiteral("/exports")).size(), 1);
    // Still the one zip from the first export; the folder is no longer used once the variable is
    // gone.
    EXPECT_EQ(zipsIn(downloads()).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("Downloads"))));

    // The desktop's download folder, when it is there: HOME/Downloads, else the one the user's
    // folder list names.
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Downloads")));
    run(page()._teamPackages->_exportTeamZip());
    EXPECT_EQ(zipsIn(home.filePath(QStringLiteral("Downloads"))).size(), 1);
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Herunterladen")));
    // The desktop's folder list wins over HOME/Downloads, which still exists at this point. The
    // value begins with $HOME, which has to be replaced by the home folder.
    kvoWriteFileBytes(home.filePath(QStringLiteral(".config/user-dirs.dirs")),
                      "XDG_DOWNLOAD_DIR=\"$HOME/Herunterladen\"\n");
    run(page()._teamPackages->_exportTeamZip());
    EXPECT_EQ(zipsIn(home.filePath(QStringLiteral("Herunterladen"))).size(), 1);
    // The earlier folders keep their one zip each, so the last export went only to the folder from
    // the list.
    EXPECT_EQ(zipsIn(home.filePath(QStringLiteral("Downloads"))).size(), 1);
    EXPECT_EQ(zipsIn(kvoDataRoot() + QStringLiteral("/exports")).size(), 1);

    // No team matches: a snackbar, nothing written.
    QSignalSpy snack(&page(), &KorvantoDesktopPageState::snackBarRequested);
    run(page()._teamPackages->_exportTeamZip(QStringList{QStringLiteral("none")}));
    ASSERT_EQ(snack.size(), 1);
    EXPECT_EQ(snack[0][0].toString(), QStringLiteral("Keine Teams für den Export gefunden."));
    EXPECT_EQ(snack[0][1].toInt(), 4000);
}

// Music the library does not have is not packed; the export says which files are missing (each
// once), in the log and as its notice instead of the success notice. A package built for a
// transfer logs the same.
TEST_F(TeamPackages, AnExportWithMissingMusicSaysWhichFilesAreMissing) {
    const QString prefix = QStringLiteral("Musikdateien fehlen im Team-Paket: ");
    // The missing references the last such log line names, sorted (each must be named once).
    const auto namedMissing = [&]() {
        // The prefix is looked for within the lines, as they begin with a time. Only the last
        // match counts, and no match gives an empty list. What follows the prefix is split at the
        // commas: "a, b" becomes the names a and b.
        const QStringList lines = page()._logs.filter(prefix);
        QStringList names = lines.isEmpty() ? QStringList() : lines.last().section(prefix, 1).split(QStringLiteral(", "));
        // Sorted so that the comparison does not depend on the order in which files were missed. A
        // name listed twice would still stand there twice and fail.
        names.sort();
        return names;
    };
    kvoWriteFileBytes(library() + QStringLiteral("/a.mp3"), "a");
    // The library lacks two files but three references lead to them, as both teams share
    // weg/zaehlen.mp3. Exactly two names must come out.
    setTeams(KvoJson{{{"id", "a"}, {"name", "A"}, {"track", "a.mp3"}, {"czTrack", "weg/zaehlen.mp3"}},
                     {{"id", "b"}, {"name", "B"}, {"track", "weg/lied.mp3"}, {"czTrack", "weg/zaehlen.mp3"}}});
    run(page()._teamPackages->_exportTeamZip());
    ASSERT_EQ(zipsIn(downloads()).size(), 1);
    EXPECT_EQ(namedMissing(), QStringList({QStringLiteral("weg/lied.mp3"), QStringLiteral("weg/zaehlen.mp3")}))
        << page()._logs.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(page().shortcutNoticeText().startsWith(prefix));
    // Log and notice carry the same text apart from the time prefix.
    EXPECT_EQ(page()._logs.filter(prefix).last().section(QStringLiteral("] "), 1), page().shortcutNoticeText());
    EXPECT_FALSE(page()._shortcutNoticeSuccess);
    // The package's manifest lists each missing file once too.
    const KvoJson manifest = parse(
        unzipEntry(QDir(downloads()).filePath(zipsIn(downloads()).first()), QStringLiteral("manifest.json")));
    // A manifest without this key gives an empty list, which fails the comparison below instead of
    // throwing.
    std::vector<std::string> listed = manifest.value("missing", std::vector<std::string>{});
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"weg/lied.mp3", "weg/zaehlen.mp3"})) << manifest;

    // Cleared so that a line of the export before cannot be taken for one of this build.
    page()._logs.clear();
    const KvoBuiltTeamPackage built = run(page()._teamPackages->_buildTeamPackage(QStringList{QStringLiteral("a")}));
    EXPECT_EQ(built.teamCount, 1);
    // Only team a is packed, so weg/lied.mp3, which only team b uses, must not be named.
    EXPECT_EQ(namedMissing(), QStringList({QStringLiteral("weg/zaehlen.mp3")}));

    // A song copied back into the library after it was missed is packed by the next package.
    kvoWriteFileBytes(library() + QStringLiteral("/weg/lied.mp3"), "l");
    page()._logs.clear();
    run(page()._teamPackages->_buildTeamPackage(QStringList{QStringLiteral("b")}));
    EXPECT_EQ(namedMissing(), QStringList({QStringLiteral("weg/zaehlen.mp3")}));

    // Everything there: the success notice and no such line.
    page()._logs.clear();
    setTeams(KvoJson{{{"id", "a"}, {"name", "A"}, {"track", "a.mp3"}}});
    run(page()._teamPackages->_exportTeamZip());
    EXPECT_EQ(page().shortcutNoticeText(), QStringLiteral("Team-Paket exportiert"));
    EXPECT_TRUE(page()._logs.filter(prefix).isEmpty());
}

// The file is still there when the export gathers its media and gone when a worker packs it, which
// is the gap this test opens.
TEST_F(TeamPackages, AMediaFileRemovedAfterCollectionFailsTheExportAndLeavesNoFile) {
    kvoWriteFileBytes(library() + QStringLiteral("/a.mp3"), "a");
    setTeams(KvoJson{{{"id", "a"}, {"name", "A"}, {"track", "a.mp3"}}});
    // The workers are held busy, so the packing waits until the file is gone.
    QSemaphore release;
    const int workers = QThreadPool::globalInstance()->maxThreadCount();
    // One blocked job for each thread of the pool. With a single thread left free the packing
    // could start before the file is removed.
    for (int i = 0; i < workers; ++i) {
        QThreadPool::globalInstance()->start([&release]() { release.acquire(); });
    }
    // The coroutine runs at once up to its first wait, so the media is collected here, before the
    // next line removes the file.
    auto task = page()._teamPackages->_exportTeamZip();
    QFile::remove(library() + QStringLiteral("/a.mp3"));
    release.release(workers);
    // A second export while one runs is ignored.
    run(page()._teamPackages->_exportTeamZip());
    run(std::move(task));
    // Not even a partly written package may stay behind.
    EXPECT_TRUE(kvoFilesBelow(downloads()).isEmpty())
        << kvoFilesBelow(downloads()).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(lastLog().startsWith(QStringLiteral("Team-ZIP Export fehlgeschlagen: ")))
        << lastLog().toStdString();
    // A failed export has to give the flag back as well, or each later export would be ignored.
    EXPECT_FALSE(page()._teamPackages->exportRunning());
}

// A quit while an export or a package for a transfer waits for its writer: the writer that runs
// after the page has gone ends at its first chunk and leaves no package anywhere.
TEST_F(TeamPackages, AWriterThatRunsAfterThePageWentWritesNoPackage) {
    // Large enough that the writer would have real work to do if it did not stop.
    kvoWriteFileBytes(library() + QStringLiteral("/a.mp3"), QByteArray(1 << 20, 'a'));
    const QString root = kvoDataRoot();
    for (const bool export_ : {true, false}) {
        SCOPED_TRACE(export_ ? "an export" : "a package for a transfer");
        // The first pass has destroyed the page, so the second one needs a new one before it can
        // set its teams.
        if (!t.page) {
            t.restart();
        }
        setTeams(KvoJson{{{"id", "a"}, {"name", "A"}, {"track", "a.mp3"}}});
        // The workers are held busy, so the writing starts only after the page has gone.
        QSemaphore release;
        const int workers = QThreadPool::globalInstance()->maxThreadCount();
        for (int i = 0; i < workers; ++i) {
            QThreadPool::globalInstance()->start([&release]() { release.acquire(); });
        }
        // Declared outside the branches so that the task is still held when the page goes. A task
        // that lived only inside the if would be gone before that.
        std::optional<QCoro::Task<>> exporting;
        std::optional<QCoro::Task<KvoBuiltTeamPackage>> building;
        if (export_) {
            exporting.emplace(page()._teamPackages->_exportTeamZip());
        } else {
            building.emplace(page()._teamPackages->_buildTeamPackage(std::nullopt));
        }
        // The order is the point of the test: first the page goes, then the workers are let loose.
        // The other way round the writer could finish while the page still exists.
        t.page.reset();
        release.release(workers);
        QThreadPool::globalInstance()->waitForDone();
        // Delivers what the writer posted back, which must cope with the page being gone.
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(kvoFilesBelow(downloads()).isEmpty())
            << kvoFilesBelow(downloads()).join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(kvoFilesBelow(root + QStringLiteral("/outgoing")).isEmpty())
            << kvoFilesBelow(root + QStringLiteral("/outgoing")).join(QLatin1Char(' ')).toStdString();
    }
    // Leaves the fixture with a page again, as each test finds it.
    t.restart();
}

// Imports one package twice, first declined and then accepted, and checks piece by piece what is
// taken from the sender and what stays the receiver's.
TEST_F(TeamPackages, ImportMergesWritesMediaAndKeepsTheReceiversPellarLists) {
    // A package as another host writes it.
    const QString zip = t.root.path() + QStringLiteral("/in.zip");
    // Team a carries the marker 20.0 against 10.0 here and so counts as newer; team n is new and
    // names a path outside the library. The remaining keys belong to the sending host itself, and
    // the checks below tell which of them may come over.
    const KvoJson state{
        {"teams",
         {{{"id", "a"}, {"name", "Alpha neu"}, {"teamModified", 20.0}, {"track", "teams/A/main/s.mp3"}},
          {{"id", "n"}, {"name", "Neu"}, {"track", "/etc/passwd"}}}},
        {"currentId", "n"},
        {"hostName", "Sender"},
        {"czRepeat", "2"},
        {"pellarOutbox", {{{"id", "foreign"}}}},
        {"pellarServerId", "sender-id"}};
    kvoWriteZipFile(zip, {{QStringLiteral("studio_config.json"), kvoJsonIndented(state)},
                          {QStringLiteral("library/teams/A/main/s.mp3"), QByteArray(500, 's')},
                          {QStringLiteral("library/notes.txt"), "skip"}});
    setTeams(KvoJson{{{"id", "a"}, {"name", "Alpha"}, {"teamModified", 10.0}}, {{"id", "b"}, {"name", "B"}}});
    page().teamLibrary().setCurrentId(QStringLiteral("b"));
    // The receiver's own outbox entry, to be told apart from the one in the package by its id.
    page()._pellar->_pellarOutbox = {KvoJson{{"id", "mine"}}};
    run(page()
            .teamLibrary()
            .saveLocalState()); // the library on disk before the import, as after any earlier run

    // Declining still shows the preview, but the library must not change.
    dialogs.answer = false;
    run(page()._teamPackages->_importTeamZipFromPath(zip));
    EXPECT_EQ(page().teamLibrary().teams().size(), 2);
    EXPECT_EQ(lastLog(), QStringLiteral("Team-ZIP Import abgebrochen: ") + zip);
    ASSERT_EQ(dialogs.shown.size(), 1);
    // The preview goes by the names in the package: the known team is listed as Alpha neu although
    // it is still called Alpha here.
    EXPECT_EQ(dialogs.shown[0].newTeamNames, QStringList{QStringLiteral("Neu")});
    EXPECT_EQ(dialogs.shown[0].updatedTeamNames, QStringList{QStringLiteral("Alpha neu")});
    // Only the song's 500 bytes count; notes.txt is not a media file.
    EXPECT_EQ(dialogs.shown[0].mediaBytes, 500);

    dialogs.answer = true;
    run(page()._teamPackages->_importTeamZipFromPath(zip));
    // Teams a and b keep their places and the new team n comes last, which is why it is looked up
    // at index 2 below.
    ASSERT_EQ(page().teamLibrary().teams().size(), 3);
    EXPECT_EQ(page().teamLibrary().teams()[0].name(), QStringLiteral("Alpha neu"));
    EXPECT_EQ(page().teamLibrary().teams()[2].track(), QString())
        << "a reference outside the library is cleared";
    // The package names n as its current team, yet the receiver's selection stays, as does its
    // host name. The repeat setting in contrast has the package's value.
    EXPECT_EQ(page().teamLibrary().currentId(), QStringLiteral("b"));
    EXPECT_EQ(page().hostServer().hostName(), QStringLiteral("Korvanto"));
    EXPECT_EQ(page().hostPlayback().state()._czRepeat, QStringLiteral("2"));
    EXPECT_EQ(kvoReadFileBytes(library() + QStringLiteral("/teams/A/main/s.mp3")), QByteArray(500, 's'));
    EXPECT_FALSE(QFile::exists(library() + QStringLiteral("/notes.txt")));
    ASSERT_EQ(page()._pellar->_pellarOutbox.size(), 1u);
    EXPECT_EQ(page()._pellar->_pellarOutbox[0]["id"], "mine");
    EXPECT_TRUE(logged(QStringLiteral("Team-ZIP Eintrag übersprungen: library/notes.txt")));
    EXPECT_TRUE(logged(QStringLiteral("Team-ZIP: 1 Verweise außerhalb der Bibliothek entfernt")));
    EXPECT_EQ(lastLog(), QStringLiteral("Team-ZIP importiert: 2 Teams, 1 Dateien"));
    kvoSettle(); // the import's save is written at the next turn of the event loop
    // The import's save keeps a timestamped copy of the library from before it.
    const QDir backups(page().teamLibrary().localDataDir() + QStringLiteral("/backups"));
    const QStringList copies = backups.entryList(QDir::Files);
    // One copy is expected, so saving the library before the import made none of its own.
    ASSERT_EQ(copies.size(), 1);
    const QByteArray before = kvoReadFileBytes(backups.filePath(copies.first()));
    // The closing quote belongs to the search text: without it the new name Alpha neu would match
    // as well.
    EXPECT_TRUE(before.contains("\"Alpha\"")) << before.toStdString();
    EXPECT_FALSE(before.contains("Alpha neu"));
}

// This way of importing returns its result to the caller and lets errors through as exceptions,
// whereas the import from a path reports to the user.
TEST_F(TeamPackages, ByteImportWithoutConfirmAnswersItsCountsAndErrorsGoToTheCaller) {
    const QString zip = t.root.path() + QStringLiteral("/in.zip");
    QProcess make;
    kvoWriteFileBytes(t.root.path() + QStringLiteral("/src/teams.json"), R"([{"id":"z","name":"Zed"}])");
    kvoWriteFileBytes(t.root.path() + QStringLiteral("/src/library/z.wav"), QByteArray(100, 'z'));
    make.setWorkingDirectory(t.root.path() + QStringLiteral("/src"));
    // The system's zip tool makes this package, so reading is not only tried against the project's
    // own writer. With -r the folder library becomes an entry of its own, which must not count as
    // a file. The package has no studio_config.json, only a plain list of teams.
    make.start(QStringLiteral("zip"),
               {QStringLiteral("-qr"), zip, QStringLiteral("teams.json"), QStringLiteral("library")});
    ASSERT_TRUE(make.waitForFinished(30000));
    ASSERT_EQ(make.exitCode(), 0);
    const KvoJson answer =
        run(page()._teamPackages->_importTeamZipBytes(zip, QStringLiteral("Halle 2"), false));
    EXPECT_EQ(answer,
              (KvoJson{{"ok", true}, {"teamCount", 1}, {"fileCount", 1}, {"teamIds", KvoJson::array({"z"})}}));
    // With false as the last argument nobody is asked.
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(lastLog(), QStringLiteral("Team-ZIP importiert (Halle 2): 1 Teams, 1 Dateien"));
    EXPECT_EQ(kvoReadFileBytes(library() + QStringLiteral("/z.wav")), QByteArray(100, 'z'));

    // The same path now holds something that is not an archive.
    kvoWriteFileBytes(zip, "not a zip");
    EXPECT_THROW(run(page()._teamPackages->_importTeamZipBytes(zip, QStringLiteral("x"), false)),
                 std::exception);
    // A closed dialog is reported in the answer and not as an error.
    dialogs.answer = std::nullopt;
    kvoWriteZipFile(zip, {{QStringLiteral("teams.json"), "[]"}});
    EXPECT_EQ(run(page()._teamPackages->_importTeamZipBytes(zip, QStringLiteral("x"), true)),
              (KvoJson{{"ok", false}, {"cancelled", true}}));
}

TEST_F(TeamPackages, PickerImportAndAFailedImportShowsItsError) {
    const QString zip = t.root.path() + QStringLiteral("/bad.zip");
    // The archive can be read and has its config, but teams is a number and not a list, so the
    // failure comes from the content.
    kvoWriteZipFile(zip, {{QStringLiteral("studio_config.json"), R"({"teams":3})"}});
    // Only one answer is queued; the second call below therefore finds a cancelled picker.
    picker.zipAnswers.append({zip, QStringLiteral("bad.zip")});
    QSignalSpy snack(&page(), &KorvantoDesktopPageState::snackBarRequested);
    run(page()._teamPackages->_importTeamZip());
    EXPECT_EQ(picker.zipOpened, 1);
    ASSERT_EQ(snack.size(), 1);
    // The user gets the reason in the snackbar, and no exception reaches the test.
    EXPECT_EQ(snack[0][0].toString(),
              QStringLiteral("Team-ZIP Import fehlgeschlagen: Teamdaten fehlen im ZIP"));
    run(page()._teamPackages->_importTeamZip()); // cancelled picker: nothing
    EXPECT_EQ(snack.size(), 1);
    run(page()._teamPackages->_importTeamZipFromPath(t.root.path() + QStringLiteral("/gone.zip")));
    EXPECT_EQ(lastLog(),
              QStringLiteral("Team-ZIP nicht gefunden: ") + t.root.path() + QStringLiteral("/gone.zip"));
}

// The archive announces a tiny file and delivers a big one. The import has to notice this while
// unpacking and take back what it has already written.
TEST_F(TeamPackages, HostileArchiveLeavesLibraryAndTeamsUnchanged) {
    const QString zip = t.root.path() + QStringLiteral("/bomb.zip");
    kvoWriteZipFile(zip, {{QStringLiteral("teams.json"), R"([{"id":"x","name":"X"}])"},
                          {QStringLiteral("library/ok.mp3"), QByteArray(50, 'o')},
                          {QStringLiteral("library/bomb.wav"), QByteArray(300000, '\0')}});
    QByteArray bytes = kvoReadFileBytes(zip);
    const QByteArray name = "library/bomb.wav";
    // Both headers of the entry hold the file name, and from there the size field is found. In the
    // central directory, known by PK 01 02, the name begins at offset 46 and the unpacked size at
    // 24; in the local header it is 30 and 22. Both fields are set to 10, lowest byte first, while
    // 300,000 bytes come out.
    for (qsizetype at = bytes.indexOf(name); at >= 0; at = bytes.indexOf(name, at + 1)) {
        const qsizetype field = bytes.mid(at - 46, 4) == "PK\x01\x02" ? at - 46 + 24 : at - 30 + 22;
        bytes[field] = 10;
        bytes[field + 1] = bytes[field + 2] = bytes[field + 3] = 0;
    }
    kvoWriteFileBytes(zip, bytes);
    setTeams(KvoJson{{{"id", "a"}, {"name", "A"}}});
    EXPECT_THROW(run(page()._teamPackages->_importTeamZipBytes(zip, QStringLiteral("x"), false)),
                 std::exception);
    EXPECT_EQ(page().teamLibrary().teams().size(), 1);
    // ok.mp3 comes before the big entry and is fine by itself, but it must not stay either.
    EXPECT_TRUE(kvoFilesBelow(library()).isEmpty())
        << kvoFilesBelow(library()).join(QLatin1Char(' ')).toStdString();
}

namespace {

// Teams <prefix>0 .. <prefix><count - 1>.
KvoJson numberedTeams(int count, const char* prefix = "t") {
    // numberedTeams(3) gives the ids t0, t1, t2 with the names Team t0, Team t1, Team t2. The
    // teams have no marker, so a package with any marker counts as newer.
    KvoJson teams = KvoJson::array();
    for (int i = 0; i < count; ++i) {
        const std::string id = prefix + std::to_string(i);
        teams.push_back({{"id", id}, {"name", "Team " + id}});
    }
    return teams;
}

// Has no id at all and an empty name, so nothing ties it to a team already in the library.
const KvoJson anonymousTeam{{"name", ""}, {"segments", KvoJson::array()}};

// Keeps the library's order, so comparing two such lists also finds teams that changed places.
QStringList teamIds(const KvoTeamList& teams) {
    QStringList ids;
    for (const KvoTeam& team : teams) {
        ids.append(team.id());
    }
    return ids;
}

} // namespace

// The limit of 300 applies to the library as it would be after the merge, not to the size of the
// package. The test goes up to the limit, tries several ways past it and ends with an update at
// the limit.
TEST_F(TeamPackages, TheTeamCapCountsWhatTheMergeLeavesWithOrWithoutIdsAndNames) {
    // One below the limit, so the first import just fits.
    setTeams(numberedTeams(299));
    const QString zip = t.root.path() + QStringLiteral("/in.zip");
    // A package of the teams with one music file of its own.
    const auto writePackage = [&](const KvoJson& teams, const QString& song) {
        // Each package gets a song under a name of its own; if it is found in the library later,
        // that very import wrote it.
        kvoWriteZipFile(zip,
                        {{QStringLiteral("studio_config.json"), kvoJsonIndented(KvoJson{{"teams", teams}})},
                         {QStringLiteral("library/") + song, QByteArray(100, 's')}});
    };

    // The 300th team comes without id and name: it gets an id of its own.
    writePackage(KvoJson::array({anonymousTeam}), QStringLiteral("first.mp3"));
    const KvoJson anonymousAnswer =
        run(page()._teamPackages->_importTeamZipBytes(zip, QStringLiteral("Halle"), false));
    ASSERT_EQ(page().teamLibrary().teams().size(), 300);
    // The answer must name the id that was made up during the import, so it is read from the
    // library's last team.
    EXPECT_EQ(anonymousAnswer, (KvoJson{{"ok", true},
                                        {"teamCount", 1},
                                        {"fileCount", 1},
                                        {"teamIds", KvoJson::array({kvoToUtf8(teamIds(page().teamLibrary().teams()).last())})}}));
    const QString madeId = page().teamLibrary().teams().last().id();
    EXPECT_FALSE(madeId.trimmed().isEmpty());
    // Found once only: the new id does not repeat one of the 299 others.
    EXPECT_EQ(teamIds(page().teamLibrary().teams()).count(madeId), 1);
    // The save is written at a later turn of the event loop. The bytes read after it are what each
    // refused package is compared with.
    kvoSettle();
    const QByteArray savedAtTheCap = kvoReadFileBytes(t.stateFile());
    ASSERT_FALSE(savedAtTheCap.isEmpty());
    const QStringList idsAtTheCap = teamIds(page().teamLibrary().teams());

    // Two teams, of which only one is new: t1 is in the library already, so the merge would leave
    // 301 teams and not 302.
    KvoJson knownAndNew = KvoJson::array({KvoJson{{"id", "t1"}, {"name", "Neu"}, {"teamModified", 99.0}}});
    knownAndNew.push_back(anonymousTeam);
    const struct {
        const char* what;
        KvoJson teams;
        // The 300 teams at the limit plus those that are new. In the last case none of the 300
        // nameless teams may be merged with another, which makes 600.
        int teamsAfter;
    } refused[] = {
        {"another team without id and name", KvoJson::array({anonymousTeam}), 301},
        {"a team with a name and no id", KvoJson::array({KvoJson{{"name", "Gelb"}}}), 301},
        {"a team with a new id", KvoJson::array({KvoJson{{"id", "neu"}, {"name", "Neu"}}}), 301},
        {"a known team and one without id and name", knownAndNew, 301},
        {"300 teams without id and name", KvoJson(std::vector<KvoJson>(300, anonymousTeam)), 600},
    };
    int round = 0;
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        const QString song = QStringLiteral("refused-%1.mp3").arg(++round);
        writePackage(c.teams, song);
        std::string message;
        try {
            run(page()._teamPackages->_importTeamZipBytes(zip, QStringLiteral("Halle"), false));
        } catch (const KvoTooManyTeamsError& error) {
            message = error.what();
        }
        EXPECT_EQ(message, "Team-Paket abgelehnt: die Bibliothek hätte zu viele Teams (" +
                               std::to_string(c.teamsAfter) + ", höchstens 300)");
        EXPECT_EQ(teamIds(page().teamLibrary().teams()), idsAtTheCap);
        EXPECT_FALSE(QFileInfo::exists(library() + QLatin1Char('/') + song)) << "no music written";
        // Gives a save that was wrongly queued the chance to be written before the file is
        // compared. The bytes would also show a new name for t1, which the list of ids cannot.
        kvoSettle();
        EXPECT_EQ(kvoReadFileBytes(t.stateFile()), savedAtTheCap) << "nothing saved";
    }

    // At the cap a package that only updates teams passes.
    writePackage(KvoJson::array({KvoJson{{"id", "t1"}, {"name", "Blau neu"}, {"teamModified", 99.0}}}),
                 QStringLiteral("update.mp3"));
    // The library is full, but nothing is added: t1 takes its new name because of the marker 99.0
    // and all ids stay in place.
    run(page()._teamPackages->_importTeamZipBytes(zip, QStringLiteral("Halle"), false));
    EXPECT_EQ(teamIds(page().teamLibrary().teams()), idsAtTheCap);
    EXPECT_EQ(page().teamLibrary().teamById(QStringLiteral("t1"))->name(), QStringLiteral("Blau neu"));
}

TEST_F(TeamPackages, ALibraryStoredWithMoreTeamsThanTheCapLoadsWholeAndTakesOnlyUpdates) {
    // An older version may have written more teams than the cap.
    kvoWriteFileBytes(t.stateFile(),
                      kvoJsonCompact(KvoJson{{"teams", numberedTeams(305)}, {"currentId", "t0"}}));
    run(page().teamLibrary().loadLocalState());
    ASSERT_EQ(page().teamLibrary().teams().size(), 305);
    // Loading does not cut the list down, but the library takes no further team.
    EXPECT_FALSE(page().teamLibrary().takesNewTeam());

    const QString zip = t.root.path() + QStringLiteral("/in.zip");
    kvoWriteZipFile(zip, {{QStringLiteral("teams.json"), R"([{"id":"neu","name":"Neu"}])"}});
    EXPECT_THROW(run(page()._teamPackages->_importTeamZipBytes(zip, QStringLiteral("x"), false)),
                 KvoTooManyTeamsError);
    EXPECT_EQ(page().teamLibrary().teams().size(), 305);
    // t304 is the last of the 305 teams, so an update has to reach teams beyond the limit as well.
    kvoWriteZipFile(
        zip, {{QStringLiteral("teams.json"), R"([{"id":"t304","name":"Letztes","teamModified":99}])"}});
    run(page()._teamPackages->_importTeamZipBytes(zip, QStringLiteral("x"), false));
    ASSERT_EQ(page().teamLibrary().teams().size(), 305);
    EXPECT_EQ(page().teamLibrary().teams().last().name(), QStringLiteral("Letztes"));
}

// Tries the queue alone, with a host made of lambdas. Each import hangs until the test completes
// its gate, so the test decides what is still running when the next package arrives.
TEST_F(TeamPackages, IncomingPackagesImportOnceOneAtATimeAndTheLastWaiting) {
    QStringList imported;
    // One gate for each import that has started, in that order.
    std::vector<std::shared_ptr<KvoCompletion>> gates;
    KvoIncomingTeamPackages::Host host;
    bool bootDone = true;
    host.bootDone = [&bootDone]() { return bootDone; };
    std::vector<QCoro::Task<>> started;
    host.importFromPath = [&](QString path, QString label) -> QCoro::Task<> {
        imported.append(path + QLatin1Char('|') + label);
        auto gate = std::make_shared<KvoCompletion>();
        gates.push_back(gate);
        co_await KvoCompletion::wait(gate);
    };
    // The tasks are kept here so that they live as long as the test.
    host.startUnawaited = [&started](QCoro::Task<> task) { started.push_back(std::move(task)); };
    KvoIncomingTeamPackages queue(host);
    // The path is trimmed, and a label of spaces only is replaced by the default one.
    auto first = queue._handleIncomingTeamPackage(QStringLiteral(" /p/1.zip "), QStringLiteral(" "));
    EXPECT_TRUE(queue.running());
    // The same path again is dropped while its import runs. Of the three that follow only one can
    // wait: each takes the place of the one before, so the fourth stays.
    auto again = queue._handleIncomingTeamPackage(QStringLiteral("/p/1.zip"), QStringLiteral("x"));
    auto second = queue._handleIncomingTeamPackage(QStringLiteral("/p/2.zip"), QStringLiteral("Zwei"));
    auto third = queue._handleIncomingTeamPackage(QStringLiteral("/p/3.zip"), QStringLiteral("Drei"));
    auto fourth = queue._handleIncomingTeamPackage(QStringLiteral("/p/4.zip"), QStringLiteral(" Vier "));
    EXPECT_EQ(imported, QStringList{QStringLiteral("/p/1.zip|Geteiltes Team-Paket")});
    gates[0]->complete();
    // The end of the first import starts the waiting one, which needs a turn of the event loop.
    kvoDrainEvents([&]() { return imported.size() == 2; });
    EXPECT_EQ(imported, (QStringList{QStringLiteral("/p/1.zip|Geteiltes Team-Paket"),
                                     QStringLiteral("/p/4.zip|Vier")}));
    gates[1]->complete();
    kvoDrainEvents([&]() { return !queue.running(); });
    EXPECT_FALSE(queue.queued().has_value());
    EXPECT_TRUE(queue.handled(QStringLiteral("/p/4.zip")));
    // A package that was pushed out of the waiting place was never imported and does not count as
    // handled.
    EXPECT_FALSE(queue.handled(QStringLiteral("/p/2.zip")));
}

TEST_F(TeamPackages, APackageHandedOverDuringTheBootIsImportedWhenTheBootEnds) {
    const QString zip = t.root.path() + QStringLiteral("/boot.zip");
    kvoWriteZipFile(zip, {{QStringLiteral("teams.json"), R"([{"id":"q","name":"Queued"}])"}});
    KvoScopedEnv nativeIntro("KVO_NATIVE_INTRO_PLAYED", QStringLiteral("1"));
    // A page of its own, because the one in the fixture was built without a boot. The flag is set
    // and the page is then built anew by restart, so that it starts with the boot.
    KvoTestPage booting;
    KvoFakeWindow window(booting.channels);
    booting.boot = true;
    booting.restart();
    // Set after restart, as the page from before no longer exists.
    booting.page->setTeamPackageDialogs(&dialogs);
    booting.page->_startUnawaited(
        booting.page->_teamPackages->_incomingTeamPackageQueue()._handleIncomingTeamPackage(
            zip, QStringLiteral("Geteilt")),
        QStringLiteral("x"));
    // Makes sure that the package really was handed over while the boot was still going on.
    EXPECT_FALSE(booting.page->_bootDone);
    const auto imported = [&] {
        return booting.page->_logs.join(QLatin1Char('\n')).contains(QStringLiteral("Team-ZIP importiert"));
    };
    // Each turn lets the workers finish, delivers their events and then moves the clock by 100 ms,
    // so steps of the boot that wait for time can go on. 400 turns are 40 s of test time at most.
    for (int turn = 0; turn < 400 && !imported(); ++turn) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        booting.clock.advance(100);
    }
    EXPECT_TRUE(booting.page->_bootDone);
    // The import's last part runs on a worker, which under load can end after the boot's turns.
    EXPECT_TRUE(kvoRunUntil(imported, 60000));
    EXPECT_TRUE(booting.page->_logs.join(QLatin1Char('\n'))
                    .contains(QStringLiteral("] Team-ZIP importiert: 1 Teams, 0 Dateien (Geteilt)")))
        << booting.page->_logs.join(QLatin1Char('\n')).toStdString();
}

// A package posted to the host whose body stayed in memory waits for its import in the incoming
// folder beside the library, as a streamed body and a downloaded package do, and is gone after it.
TEST_F(TeamPackages, APostedBodyHeldInMemoryWaitsInTheIncomingFolder) {
    const QString zip = t.root.path() + QStringLiteral("/posted.zip");
    const KvoJson state{{"teams", {{{"id", "p"}, {"name", "Gepostet"}}}}, {"currentId", "p"}};
    kvoWriteZipFile(zip, {{QStringLiteral("studio_config.json"), kvoJsonIndented(state)}});
    KvoServerRouter router(t.clock);
    // The page's real routes on a router without a network: the request is handed over directly.
    page().hostServer()._installServerRoutes(router);
    KvoHttpServerRequest request;
    request.method = "POST";
    request.target = "/api/team_package_import";
    request.path = request.target;
    request.peerAddress = QHostAddress::LocalHost;
    // The body is filled in directly and so counts as one that was kept in memory.
    request.body = kvoReadFileBytes(zip);
    ASSERT_FALSE(request.body.isEmpty());
    QCoro::Task<KvoHttpServerResponse> answering = router.handle(request);
    ASSERT_FALSE(answering.isReady()) << "the package is read on a worker";
    // Has to be checked before the task runs on: the file exists only between the arrival of the
    // request and the end of its import.
    EXPECT_EQ(QDir(kvoIncomingDir()).entryList(QDir::Files).size(), 1);
    const KvoHttpServerResponse response = run(std::move(answering));
    EXPECT_EQ(response.status, 200) << response.body.toStdString();
    EXPECT_EQ(parse(response.body)["ok"], true) << response.body.toStdString();
    EXPECT_TRUE(page().teamLibrary().teamById(QStringLiteral("p")).has_value());
    EXPECT_TRUE(QDir(kvoIncomingDir()).entryList(QDir::Files).isEmpty());
}

// What a package brings in is a team of the library like any other: an id of its own for a team
// without one, a name for one with an empty name (so the start's check counts the saved library as
// usable and it is there after a restart), and an update of a team whose stored marker lies far
// ahead is not dropped.
TEST_F(TeamPackages, ImportedTeamsGetIdsAndNamesAndUpdateATeamWithAMarkerFarAhead) {
    t.clock.setWallMicros(1'765'000'000'000'000);
    const QString zip = t.root.path() + QStringLiteral("/in.zip");
    // Imports a list of teams without media and without a preview, always through the same file.
    const auto import = [&](const KvoJson& teams) {
        kvoWriteZipFile(zip, {{QStringLiteral("teams.json"), kvoJsonIndented(teams)}});
        return run(page()._teamPackages->_importTeamZipBytes(zip, QStringLiteral("Direkttransfer"), false));
    };

    setTeams(KvoJson::array());
    ASSERT_EQ(import(KvoJson::array({KvoJson{{"name", ""}}}))["ok"], true);
    ASSERT_EQ(page().teamLibrary().teams().size(), 1);
    // The team came with an empty name and no id; the name shown here is the one the import gives
    // it.
    EXPECT_EQ(page().teamLibrary().teams()[0].name(), QStringLiteral("Unbenannt"));
    // The file may only be read once the pending save is done, as the next check is about what a
    // restart would find.
    ASSERT_TRUE(kvoSettleLocalSaves(page()));
    const KvoJsonResult saved = kvoReadJsonFile(t.stateFile());
    ASSERT_TRUE(saved.ok());
    EXPECT_TRUE(kvoLocalStateHasUsableTeams(*saved.value)) << kvoJsonCompact(*saved.value).toStdString();

    ASSERT_EQ(import(KvoJson::array({KvoJson{{"name", "Anna"}}, KvoJson{{"name", "Berta"}}}))["ok"], true);
    const KvoTeamList& teams = page().teamLibrary().teams();
    ASSERT_EQ(teams.size(), 3);
    EXPECT_EQ(teams[1].name(), QStringLiteral("Anna"));
    EXPECT_EQ(teams[2].name(), QStringLiteral("Berta"));
    // Three entries mean three different ids, since a set keeps equal ones only once.
    const QSet<QString> ids{teams[0].id(), teams[1].id(), teams[2].id()};
    EXPECT_EQ(ids.size(), 3);
    EXPECT_FALSE(ids.contains(QString())) << "every team has an id of its own";

    // A library stored with a marker in the year 3000 takes a package of that team made after its
    // start.
    kvoWriteFileBytes(
        t.stateFile(),
        kvoJsonCompact(KvoJson{
            {"teams",
             KvoJson::array({KvoJson{{"id", "t1"}, {"name", "Alt"}, {"teamModified", 32'503'680'000.0}}})}}));
    run(page().teamLibrary().loadLocalState());
    ASSERT_EQ(page().teamLibrary().teams().size(), 1);
    t.clock.advance(60'000);
    const double now = kvoNowMarker(t.clock);
    // The stored marker 32,503,680,000 is far larger than the current one, so a plain comparison
    // would call the package older. The new name shows that the marker ahead of its time does not
    // block the update.
    ASSERT_EQ(import(KvoJson::array({KvoJson{{"id", "t1"}, {"name", "Neu"}, {"teamModified", now}}}))["ok"],
              true);
    EXPECT_EQ(page().teamLibrary().teamById(QStringLiteral("t1"))->name(), QStringLiteral("Neu"));
}

// Two teams of a package with one id are two teams: the preview announces both, both are stored,
// each under an id of its own, and the answer counts them. The same package again updates both.
TEST_F(TeamPackages, TwoTeamsOfAPackageWithOneIdAreBothStored) {
    setTeams(KvoJson::array({kvoTeamMap(QStringLiteral("a"), QStringLiteral("Alt"))}));
    const QString zip = t.root.path() + QStringLiteral("/in.zip");
    // Both teams carry the id dup and the same marker, so only their place in the list tells them
    // apart.
    const auto import = [&](const char* first, const char* second, double marker) {
        const KvoJson teams =
            KvoJson::array({KvoJson{{"id", "dup"}, {"name", first}, {"teamModified", marker}},
                            KvoJson{{"id", "dup"}, {"name", second}, {"teamModified", marker}}});
        kvoWriteZipFile(zip, {{QStringLiteral("teams.json"), kvoJsonIndented(teams)}});
        return run(page()._teamPackages->_importTeamZipBytes(zip, QStringLiteral("Halle"), true));
    };
    // Pairs of id and name in library order, so one comparison covers number, order and
    // assignment.
    const auto library = [this]() {
        std::vector<std::pair<std::string, std::string>> teams;
        for (const KvoTeam& team : page().teamLibrary().teams()) {
            teams.emplace_back(team.id().toStdString(), team.name().toStdString());
        }
        return teams;
    };
    using Teams = std::vector<std::pair<std::string, std::string>>;

    // The first team keeps dup and the second becomes dup-2. The answer gives the ids as stored,
    // not as they stand in the package.
    EXPECT_EQ(import("Erste", "Zweite", 10), (KvoJson{{"ok", true},
                                                      {"teamCount", 2},
                                                      {"fileCount", 0},
                                                      {"teamIds", KvoJson::array({"dup", "dup-2"})}}));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].newTeamNames,
              (QStringList{QStringLiteral("Erste"), QStringLiteral("Zweite")}));
    EXPECT_EQ(library(), (Teams{{"a", "Alt"}, {"dup", "Erste"}, {"dup-2", "Zweite"}}));

    // Marker 20 is newer than 10. The package still says dup twice, and the second team has to
    // find its way back to dup-2 instead of becoming a new team.
    EXPECT_EQ(import("Erste neu", "Zweite neu", 20)["teamCount"], 2);
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[1].updatedTeamNames,
              (QStringList{QStringLiteral("Erste neu"), QStringLiteral("Zweite neu")}));
    EXPECT_EQ(library(), (Teams{{"a", "Alt"}, {"dup", "Erste neu"}, {"dup-2", "Zweite neu"}}));
}

// The id a second team of a package takes is free in the library as well: a library team that
// holds it from elsewhere keeps its name and cuts, the package's teams are both stored and the
// answer names their ids. The same package again updates its own two teams and still not the other.
TEST_F(TeamPackages, ASecondTeamOfAnIdNeverTakesTheIdOfALibraryTeam) {
    // This local team already holds the id that the second team of the package would get. Its cut
    // serves to recognise it: it must outlast both imports.
    KvoJson own = kvoTeamMap(QStringLiteral("dup-2"), QStringLiteral("Lokal"));
    own["segments"] = KvoJson::array({KvoJson{{"name", "Mein Schnitt"}, {"start", 1.0}, {"end", 9.0}}});
    setTeams(KvoJson::array({own}));
    const QString zip = t.root.path() + QStringLiteral("/in.zip");
    const auto import = [&](const char* first, const char* second, double marker) {
        const KvoJson teams =
            KvoJson::array({KvoJson{{"id", "dup"}, {"name", first}, {"teamModified", marker}},
                            KvoJson{{"id", "dup"}, {"name", second}, {"teamModified", marker}}});
        kvoWriteZipFile(zip, {{QStringLiteral("teams.json"), kvoJsonIndented(teams)}});
        return run(page()._teamPackages->_importTeamZipBytes(zip, QStringLiteral("Halle"), true));
    };
    const auto library = [this]() {
        std::vector<std::pair<std::string, std::string>> teams;
        for (const KvoTeam& team : page().teamLibrary().teams()) {
            teams.emplace_back(team.id().toStdString(), team.name().toStdString());
        }
        return teams;
    };
    // Empty when the team is gone, so a lost team fails the comparison just like lost cuts.
    const auto ownCuts = [this]() {
        QStringList names;
        if (const std::optional<KvoTeam> team = page().teamLibrary().teamById(QStringLiteral("dup-2"))) {
            for (const KvoSegment& cut : team->segments()) {
                names.append(cut.name());
            }
        }
        return names;
    };
    using Teams = std::vector<std::pair<std::string, std::string>>;
    // The same answer is expected from both imports. dup-2 is taken, so the second team gets
    // dup-3, and when the package comes again it must return to dup-3 and not move on to dup-4.
    const KvoJson answer{{"ok", true},
                         {"teamCount", 2},
                         {"fileCount", 0},
                         {"teamIds", KvoJson::array({"dup", "dup-3"})}};

    EXPECT_EQ(import("Paket Eins", "Paket Zwei", 10), answer);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].newTeamNames,
              (QStringList{QStringLiteral("Paket Eins"), QStringLiteral("Paket Zwei")}));
    // The local dup-2 must not be announced as updated, because the package does not mean that
    // team.
    EXPECT_TRUE(dialogs.shown[0].updatedTeamNames.isEmpty());
    EXPECT_EQ(library(), (Teams{{"dup-2", "Lokal"}, {"dup", "Paket Eins"}, {"dup-3", "Paket Zwei"}}));
    EXPECT_EQ(ownCuts(), QStringList{QStringLiteral("Mein Schnitt")});

    EXPECT_EQ(import("Eins neu", "Zwei neu", 20), answer);
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[1].updatedTeamNames,
              (QStringList{QStringLiteral("Eins neu"), QStringLiteral("Zwei neu")}));
    // Again three teams: the package's two have new names, and the local one is neither renamed
    // nor moved.
    EXPECT_EQ(library(), (Teams{{"dup-2", "Lokal"}, {"dup", "Eins neu"}, {"dup-3", "Zwei neu"}}));
    EXPECT_EQ(ownCuts(), QStringList{QStringLiteral("Mein Schnitt")});
}
