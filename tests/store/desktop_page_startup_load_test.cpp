/*
 * Tests how the page gets its team library at startup and how data from an old temporary folder is
 * moved. The first group calls the decision functions with JSON texts, paths and folders. The page
 * tests share one pattern: they put files and preferences in place, call loadLocalState() or
 * migrateWindowsTempStorage(), then check the teams, the status text, the log and what is left on
 * disk. Together they fix the order of sources: a pending hand-over, the state file, its backups
 * by age, the preference copy, and last a legacy file. Setup has to come before the call, because
 * the sources are read during it.
 */
#include "kvo_task_wait.h"
#include "kvo_test_page.h"
#include "model/kvo_team_modified_marker.h"
#include "store/kvo_local_state_restore.h"
#include "store/kvo_team_library.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Builds a state with one team, id "t". The bytes depend only on the name, so tests can compare
// whole files with a second call. The name goes through Latin-1, so keep it ASCII.
QByteArray stateWithTeam(const char* name) {
    KvoJson map = KvoJson::object(
        {{"teams", KvoJson::array({kvoTeamMap(QStringLiteral("t"), QString::fromLatin1(name))})}});
    return kvoJsonIndented(map);
}

QString firstTeamName(const KorvantoDesktopPageState& page) {
    return page.teamLibrary().teams().isEmpty() ? QStringLiteral("<none>")
                                                : page.teamLibrary().teams().first().name();
}

// Only this user may write there, whatever the umask made of it.
void makePrivate(const QString& folder) {
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Finds the copies set aside from a damaged state file. Only the name pattern is matched, so the
// result holds bare file names and callers put dataDir() in front.
QStringList brokenCopies(const KvoTestPage& t) {
    return QDir(t.dataDir()).entryList({QStringLiteral("studio_config.broken.*.json")}, QDir::Files);
}

} // namespace

// An empty list counts as usable, but a list whose entries carry nothing beyond an id does not.
// One team with content is enough: a track, a czTrack, a non-empty segments list or a name, even
// the number 7. Empty segments and entries that are not objects add nothing.
TEST(KvoLocalStateRestore, UsableTeams) {
    const std::pair<const char*, bool> cases[] = {
        {R"({"teams":[]})", true},
        {R"({"teams":[{"id":"x"}]})", false},
        {R"({"teams":[{"id":"x","name":"  "},{"id":"y","track":"a.mp3"}]})", true},
        {R"({"teams":[{"czTrack":"c.mp3"}]})", true},
        {R"({"teams":[{"segments":[{}]}]})", true},
        {R"({"teams":[{"segments":[]},3,"name"]})", false},
        {R"({"teams":[{"name":7}]})", true},
        {R"({"teams":{}})", false},
        {R"({})", false},
    };
    for (const auto& [text, usable] : cases) {
        // The parse result is dereferenced unchecked, so each text in the table has to be valid
        // JSON. Text that cannot be parsed is represented by the nullopt check below.
        EXPECT_EQ(kvoLocalStateHasUsableTeams(*kvoParseJson(text).value), usable) << text;
    }
    EXPECT_FALSE(kvoLocalStateHasUsableTeams(std::nullopt));
}

// Stricter than the check for usable teams: here one bad entry rejects the whole hand-over, and an
// empty list is refused too, so it cannot replace a library with nothing. A numeric id such as 7
// is accepted, an empty one is not. The sixth text lacks its closing brackets and stands for a
// cut-off value.
TEST(KvoLocalStateRestore, PendingHandOverNeedsTeamsWithIds) {
    const std::pair<const char*, bool> cases[] = {
        {R"({"teams":[{"id":"a"},{"id":7}]})", true},
        {R"({"teams":[{"id":"a"},{"id":""}]})", false},
        {R"({"teams":[{"id":"a"},"b"]})", false},
        {R"({"teams":[]})", false},
        {R"([{"id":"a"}])", false},
        {R"({"teams":[{"id":"a"})", false},
        {"   ", false},
    };
    for (const auto& [text, accepted] : cases) {
        EXPECT_EQ(decodePendingStandaloneTeamImport(QString::fromUtf8(text)).has_value(), accepted) << text;
    }
    EXPECT_FALSE(decodePendingStandaloneTeamImport(std::nullopt).has_value());
}

TEST(KvoLocalStateRestore, LegacyPlacesAndRestoreOrder) {
    // The first two folders each give their own data folder and then their parent's, the third
    // only its own. The ".." stays in the path as written, so these strings are compared without
    // cleaning.
    EXPECT_EQ(kvoLegacyConfigCandidates(QStringLiteral("/w"), QStringLiteral("/p"), QStringLiteral("/r")),
              QStringList({"/w/data/studio_config.json", "/w/../data/studio_config.json",
                           "/p/data/studio_config.json", "/p/../data/studio_config.json",
                           "/r/data/studio_config.json"}));
    // Equal folders are listed once and an absent third folder adds nothing, which leaves two
    // paths instead of five.
    EXPECT_EQ(kvoLegacyConfigCandidates(QStringLiteral("/same"), QStringLiteral("/same"), std::nullopt),
              QStringList({"/same/data/studio_config.json", "/same/../data/studio_config.json"}));
    // Newest first: 9, then 5. An entry without a time comes after the dated ones and here ranks
    // level with time 0, so bak1 stays ahead of ts0 as in the input.
    EXPECT_EQ(kvoRestoreCandidateOrder({{"bak1", std::nullopt}, {"bak2", 5}, {"ts1", 9}, {"ts0", 0}}),
              QStringList({"ts1", "bak2", "bak1", "ts0"}));
}

// The old folder matches only as a whole path part: "/tmp/korvanto_data_other" shares the leading
// characters and must stay. The folder itself is rewritten as well, strings in nested arrays are
// reached, and "x/../y" is resolved to "y". The slash at the end of the new folder must not show
// up doubled or left over in the results.
TEST(KvoLocalStateRestore, ReplaceStoragePath) {
    const KvoJson archives = *kvoParseJson(R"([{"filePath":"/tmp/korvanto_data/season_archives/a.zip","n":3},
        {"filePath":"/tmp/korvanto_data_other/b.zip"},{"filePath":"/tmp/korvanto_data"},{"p":["/tmp/korvanto_data/x/../y"]}])")
                                  .value;
    const KvoJson rewritten =
        kvoReplaceStoragePath(archives, QStringLiteral("/tmp/korvanto_data"), QStringLiteral("/root/data/"));
    EXPECT_EQ(rewritten, *kvoParseJson(R"([{"filePath":"/root/data/season_archives/a.zip","n":3},
        {"filePath":"/tmp/korvanto_data_other/b.zip"},{"filePath":"/root/data"},{"p":["/root/data/y"]}])")
                              .value);
}

// A state file with no teams is a valid state, not a damaged one. If it triggered a restore, a
// library emptied on purpose would come back from .bak1 at the next start.
TEST(DesktopPageStartupLoad, EmptyTeamListLoadsAsEmptyLibraryWithoutRestore) {
    KvoTestPage t;
    kvoWriteFileBytes(t.stateFile(), R"({"teams":[]})");
    kvoWriteFileBytes(t.stateFile() + QStringLiteral(".bak1"), stateWithTeam("old"));
    // The returned task is not waited for, so the checks below also require that the teams and the
    // status are set by the time the call returns.
    t.page->teamLibrary().loadLocalState();
    EXPECT_TRUE(t.page->teamLibrary().teams().isEmpty());
    EXPECT_EQ(t.page->teamLibrary().teamDataStatus(), QStringLiteral("Keine Teams gefunden"));
    EXPECT_TRUE(brokenCopies(t).isEmpty());
}

TEST(DesktopPageStartupLoad, DamagedOrUnusableStateFileIsRestoredFromTheNewestUsableBackup) {
    struct Case {
        const char* what;
        QByteArray stateFile;
        // Whether the log line about a config without usable teams is expected. It belongs to a
        // file that parses but holds no usable team; for text that is not JSON it must be absent.
        bool unusableLine;
    };
    const Case cases[] = {{"unusable team", R"({"teams":[{"id":"x"}]})", true},
                          {"not JSON", "{\"teams\":[", false}};
    for (const Case& c : cases) {
        KvoTestPage t;
        // Times are set by hand because files written in quick succession could not be told apart
        // reliably by age. By time the order is 20250101 (base + 2000), 20241231 (base + 1000),
        // .bak1 (base), .bak2 (base - 1000). The first holds a team with only an id and is passed
        // over, so "timestamped" from the second wins.
        const std::int64_t base = 1'700'000'000'000;
        kvoWriteFileBytes(t.stateFile(), c.stateFile);
        kvoWriteFileBytes(t.stateFile() + QStringLiteral(".bak1"), stateWithTeam("bak1"));
        kvoSetFileModifiedMs(t.stateFile() + QStringLiteral(".bak1"), base);
        kvoWriteFileBytes(t.stateFile() + QStringLiteral(".bak2"), stateWithTeam("bak2"));
        kvoSetFileModifiedMs(t.stateFile() + QStringLiteral(".bak2"), base - 1000);
        const QString newest = t.backupsDir() + QStringLiteral("/studio_config.20250101_000000.json");
        kvoWriteFileBytes(newest, R"({"teams":[{"id":"empty"}]})");
        kvoSetFileModifiedMs(newest, base + 2000);
        const QString newer = t.backupsDir() + QStringLiteral("/studio_config.20241231_000000.json");
        kvoWriteFileBytes(newer, stateWithTeam("timestamped"));
        kvoSetFileModifiedMs(newer, base + 1000);

        t.page->teamLibrary().loadLocalState();
        EXPECT_EQ(firstTeamName(*t.page), QStringLiteral("timestamped"))
            << c.what << ": newer than .bak1, usable";
        EXPECT_EQ(t.page->teamLibrary().teamDataStatus(), QStringLiteral("Lokal: 1 Teams geladen")) << c.what;
        EXPECT_TRUE(kvoLogsContain(
            *t.page,
            QStringLiteral("Lokale Config aus Backup wiederhergestellt: studio_config.20241231_000000.json")))
            << c.what;
        EXPECT_EQ(kvoLogsContain(
                      *t.page, QStringLiteral("Lokale Config ohne nutzbare Teams erkannt. Suche Backup...")),
                  c.unusableLine)
            << c.what;
        // The damaged file has to survive byte for byte under its new name, while the state file
        // itself is written again from the backup. The size is asserted because first() below
        // needs an entry.
        const QStringList broken = brokenCopies(t);
        ASSERT_EQ(broken.size(), 1) << c.what;
        EXPECT_EQ(kvoReadFileBytes(t.dataDir() + QLatin1Char('/') + broken.first()), c.stateFile) << c.what;
        EXPECT_TRUE(kvoReadFileBytes(t.stateFile()).contains("timestamped")) << c.what;
    }
}

TEST(DesktopPageStartupLoad, PreferenceCopyRebuildsTheStateFileAndLegacyFileComesLast) {
    {
        KvoTestPage t;
        // With a state file that cannot be parsed and no backup set up, the copy in the
        // preferences is the next source.
        kvoWriteFileBytes(t.stateFile(), "garbage");
        t.preferences->setString(QStringLiteral("kvo_local_player_state"),
                                 QString::fromUtf8(stateWithTeam("pref")));
        // Waits for the whole load, since the checks below read files that it writes.
        kvoWait(t.page->teamLibrary().loadLocalState());
        EXPECT_EQ(firstTeamName(*t.page), QStringLiteral("pref"));
        EXPECT_TRUE(kvoReadFileBytes(t.stateFile()).contains("\"pref\""))
            << "written anew from the preference copy";
        EXPECT_EQ(QDir(t.backupsDir()).entryList(QDir::Files).size(), 1) << "forced timestamped copy";
    }
    {
        KvoTestPage t;
        QTemporaryDir runtime;
        kvoWriteFileBytes(runtime.path() + QStringLiteral("/data/studio_config.json"),
                          stateWithTeam("legacy"));
        t.page->_runtimeDir = runtime.path();
        // Valid JSON, but an array where an object is needed. The preference copy is therefore
        // logged as invalid and the search goes on to the legacy file instead of stopping.
        t.preferences->setString(QStringLiteral("kvo_local_player_state"), QStringLiteral("[1,2]"));
        t.page->teamLibrary().loadLocalState();
        ASSERT_TRUE(kvoSettleLocalSaves(*t.page)); // the apply's save is written after this turn
        EXPECT_TRUE(kvoLogsContain(
            *t.page,
            QStringLiteral("Lokaler App-Stand konnte nicht geladen werden: Ungueltiger lokaler App-Stand")));
        EXPECT_EQ(firstTeamName(*t.page), QStringLiteral("legacy"));
        EXPECT_TRUE(kvoReadFileBytes(t.stateFile()).contains("legacy")) << "the apply saved the legacy teams";

        // Now the legacy file is the broken one. The preference and the data folder have to go as
        // well, because the load above saved the "legacy" teams there and they would be found
        // first. The runtime folder is set again after the restart, before the load that needs it.
        kvoWriteFileBytes(runtime.path() + QStringLiteral("/data/studio_config.json"), "[]");
        t.restart();
        t.preferences->remove(QStringLiteral("kvo_local_player_state"));
        QDir(t.dataDir()).removeRecursively();
        t.page->_runtimeDir = runtime.path();
        t.page->teamLibrary().loadLocalState();
        EXPECT_EQ(t.page->teamLibrary().teamDataStatus(), QStringLiteral("Teamdaten fehlerhaft"));
        EXPECT_TRUE(kvoLogsContain(
            *t.page,
            QStringLiteral("Teamdaten konnten nicht geladen werden: Ungueltige studio_config.json")));
    }
    {
        KvoTestPage t;
        // This folder is not created, so no legacy file turns up through it. Having no source at
        // all gives a different status from the faulty source above.
        t.page->_runtimeDir = t.root.path() + QStringLiteral("/no_runtime");
        t.page->teamLibrary().loadLocalState();
        EXPECT_EQ(t.page->teamLibrary().teamDataStatus(), QStringLiteral("Keine Teamdaten gefunden"));
    }
}

// The hand-over takes precedence over a state file that is perfectly usable. Its preference is
// removed once it is stored, otherwise each later start would put the same teams over newer
// changes.
TEST(DesktopPageStartupLoad, PendingHandOverIsStoredAppliedAndRemoved) {
    KvoTestPage t;
    kvoWriteFileBytes(t.stateFile(), stateWithTeam("before"));
    const QString handOver = QStringLiteral(R"({"teams":[{"id":"r1","name":"remote"}],"currentId":"r1"})");
    t.preferences->setString(QStringLiteral("kvo_pending_standalone_team_import"), handOver);
    t.page->teamLibrary().loadLocalState();
    ASSERT_TRUE(kvoSettleLocalSaves(*t.page)); // the apply's save is written after this turn
    EXPECT_EQ(t.page->teamLibrary().teamDataStatus(), QStringLiteral("Team-Übernahme: 1 Teams geladen"));
    EXPECT_FALSE(t.preferences->contains(QStringLiteral("kvo_pending_standalone_team_import")));
    EXPECT_TRUE(kvoReadFileBytes(t.stateFile()).contains("remote"));
    EXPECT_TRUE(t.preferences->getString(QStringLiteral("kvo_local_player_state"))
                    ->contains(QStringLiteral("remote")));
    // The hand-over's rotation puts the library from before into .bak1; the apply's own save
    // rotates once more right after, so it sits in .bak2 now (and in the hand-over's timestamped copy).
    EXPECT_TRUE(kvoReadFileBytes(t.stateFile() + QStringLiteral(".bak2")).contains("before"));
}

// A hand-over from the remote role: markers from a clock far ahead are brought back to now before
// the state is written, and every team keeps an id and a name.
TEST(DesktopPageStartupLoad, AHandOverBringsMarkersFarAheadBackToNow) {
    KvoTestPage t;
    t.clock.setWallMicros(1'765'000'000'000'000);
    // Taken before the load and compared for equality afterwards, which works because the test's
    // clock is set by hand and does not run on during the load.
    const double now = kvoNowMarker(t.clock);
    // The first team and teams_ts carry markers far beyond the clock. The second has the small
    // marker 100, which must be kept, and a blank name, which must be replaced.
    t.preferences->setString(
        QStringLiteral("kvo_pending_standalone_team_import"),
        QStringLiteral(
            R"({"teams":[{"id":"r1","name":"Remote","teamModified":32503680000,"seasonEpoch":32503680000},)"
            R"({"id":"r2","name":" ","teamModified":100}],"teams_ts":32503680000,"currentId":"r1"})"));
    t.page->teamLibrary().loadLocalState();
    ASSERT_TRUE(kvoSettleLocalSaves(*t.page));
    const KvoTeamList& teams = t.page->teamLibrary().teams();
    // Asserted because the checks below index the list directly.
    ASSERT_EQ(teams.size(), 2);
    EXPECT_EQ(teams[0].teamModified(), now);
    EXPECT_EQ(teams[0].seasonEpoch(), now);
    EXPECT_EQ(teams[1].teamModified(), 100.0) << "a marker within the lead stays";
    EXPECT_EQ(teams[1].name(), QStringLiteral("Unbenannt"));
    const std::optional<QString> copy = t.preferences->getString(QStringLiteral("kvo_local_player_state"));
    ASSERT_TRUE(copy);
    // Searching the raw text also covers teams_ts, which the getters above do not show. Both
    // stored forms are checked, the preference copy and the state file.
    EXPECT_FALSE(copy->contains(QStringLiteral("32503680000"))) << copy->toStdString();
    EXPECT_FALSE(kvoReadFileBytes(t.stateFile()).contains("32503680000"));
}

// The saves after a hand-over (the apply's own, the boot's push) rotate .bak1 and .bak2 at once;
// the library from before the hand-over survives them in a timestamped copy.
TEST(DesktopPageStartupLoad, HandOverKeepsTheLibraryFromBeforeInATimestampedCopy) {
    KvoTestPage t;
    kvoWriteFileBytes(t.stateFile(), stateWithTeam("before"));
    t.preferences->setString(QStringLiteral("kvo_pending_standalone_team_import"),
                             QStringLiteral(R"({"teams":[{"id":"r1","name":"remote"}],"currentId":"r1"})"));
    t.page->teamLibrary().loadLocalState();
    // After the apply's own save the old library sits in .bak2, so these two saves push it out of
    // the numbered backups. Only the timestamped copy can still hold it.
    kvoWait(t.page->teamLibrary().saveLocalState()); // the boot's push
    kvoWait(t.page->teamLibrary().saveLocalState());
    const QStringList copies = QDir(t.backupsDir()).entryList(QDir::Files);
    // Exactly one copy: the hand-over made it, and the saves after it added none of their own.
    ASSERT_EQ(copies.size(), 1) << copies.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(kvoReadFileBytes(t.backupsDir() + QLatin1Char('/') + copies.first()), stateWithTeam("before"));

    // Without a state file there is nothing to keep.
    KvoTestPage fresh;
    fresh.preferences->setString(QStringLiteral("kvo_pending_standalone_team_import"),
                                 QStringLiteral(R"({"teams":[{"id":"r1","name":"remote"}]})"));
    fresh.page->teamLibrary().loadLocalState();
    EXPECT_EQ(fresh.page->teamLibrary().teamDataStatus(), QStringLiteral("Team-Übernahme: 1 Teams geladen"));
}

TEST(DesktopPageStartupLoad, HandOverWithAnEmptyIdIsIgnoredAndAFailedStoreKeepsItPending) {
    {
        KvoTestPage t;
        // The first team is fine, but the empty id of the second rejects the whole text. The
        // library then comes from disk and the preference stays exactly as it was.
        const QString bad = QStringLiteral(R"({"teams":[{"id":"r1","name":"a"},{"id":"","name":"b"}]})");
        t.preferences->setString(QStringLiteral("kvo_pending_standalone_team_import"), bad);
        kvoWriteFileBytes(t.stateFile(), stateWithTeam("disk"));
        t.page->teamLibrary().loadLocalState();
        EXPECT_EQ(firstTeamName(*t.page), QStringLiteral("disk"));
        EXPECT_EQ(t.preferences->getString(QStringLiteral("kvo_pending_standalone_team_import")), bad);
    }
    {
        KvoTestPage t;
        // A plain file at the folder's path makes every write below it fail, even for root, whom
        // folder permissions would not stop.
        kvoWriteFileBytes(t.dataDir(), "a file where the data folder belongs");
        t.preferences->setString(QStringLiteral("kvo_pending_standalone_team_import"),
                                 QStringLiteral(R"({"teams":[{"id":"r1","name":"remote"}]})"));
        t.page->teamLibrary().loadLocalState();
        // The teams are shown although they could not be stored. The preference stays in place, so
        // a later start can try again and the teams are not lost.
        EXPECT_EQ(t.page->teamLibrary().teamDataStatus(),
                  QStringLiteral("Team-Übernahme ausstehend: 1 Teams geladen"));
        EXPECT_TRUE(kvoLogsContain(
            *t.page, QStringLiteral("Team-Übernahme konnte nicht dauerhaft gespeichert werden: ")));
        EXPECT_TRUE(t.preferences->contains(QStringLiteral("kvo_pending_standalone_team_import")));
    }
}

TEST(DesktopPageStartupLoad, DataMoveCopiesOnceWithMarkerAndKeepsNewerFiles) {
    KvoTestPage t;
    QTemporaryDir temp;
    // On Unix Qt takes its temporary folder from TMPDIR, so the move looks for the old folders
    // below this test's own directory. It must be set before the move is called.
    KvoScopedEnv tmpdir("TMPDIR", temp.path());
    const QString oldData = QDir::cleanPath(temp.path()) + QStringLiteral("/korvanto_data");
    // Lies well in the past, so a copy that keeps the file's time can be told from one stamped at
    // the moment of copying.
    const std::int64_t sourceTime = 1'600'000'000'000;
    kvoWriteFileBytes(oldData + QStringLiteral("/studio_config.json"), stateWithTeam("old"));
    kvoSetFileModifiedMs(oldData + QStringLiteral("/studio_config.json"), sourceTime);
    kvoWriteFileBytes(temp.path() + QStringLiteral("/korvanto_library/teams/A/main/a.mp3"), "mp3");
    QDir().mkpath(oldData + QStringLiteral("/empty"));
    // Done by hand because a folder made under a loose umask may be writable for the group, and
    // the move would then skip it.
    makePrivate(oldData);
    makePrivate(temp.path() + QStringLiteral("/korvanto_library"));
    // One archive path lies in the old data folder and must follow the move; the other lies
    // elsewhere and must stay unchanged.
    t.preferences->setString(
        QStringLiteral("kvo_season_archives"),
        QStringLiteral(R"([{"filePath":"%1/season_archives/s.zip"},{"filePath":"/elsewhere/s.zip"}])")
            .arg(oldData));

    t.page->teamLibrary().migrateWindowsTempStorage();
    const QString root = t.root.path() + QStringLiteral("/local/Korvanto");
    EXPECT_EQ(kvoReadFileBytes(t.stateFile()), stateWithTeam("old"));
    // The time has to come along with the content, because a repeated move decides by comparing
    // times which files to copy.
    EXPECT_EQ(QFileInfo(t.stateFile()).lastModified().toMSecsSinceEpoch(), sourceTime);
    EXPECT_EQ(kvoReadFileBytes(root + QStringLiteral("/library/teams/A/main/a.mp3")), QByteArray("mp3"));
    EXPECT_TRUE(QFileInfo(t.dataDir() + QStringLiteral("/empty")).isDir());
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/.storage-v1-migrated")));
    EXPECT_EQ(t.preferences->getString(QStringLiteral("kvo_season_archives")),
              QStringLiteral(R"([{"filePath":"%1/season_archives/s.zip"},{"filePath":"/elsewhere/s.zip"}])")
                  .arg(QDir::cleanPath(t.dataDir())));
    EXPECT_TRUE(QFileInfo::exists(oldData + QStringLiteral("/studio_config.json"))) << "old folders stay";

    // With the marker in place nothing is copied again.
    kvoWriteFileBytes(oldData + QStringLiteral("/later.json"), "{}");
    t.page->teamLibrary().migrateWindowsTempStorage();
    EXPECT_FALSE(QFileInfo::exists(t.dataDir() + QStringLiteral("/later.json")));

    // After a failed move (no marker) only missing or older files are copied.
    QFile::remove(root + QStringLiteral("/.storage-v1-migrated"));
    // One millisecond either way decides: the local state file is newer than its source
    // (sourceTime + 1) and stays, the local mp3 is older (sourceTime - 1) and is replaced. The
    // source mp3 gets its time here, since until now it had the moment it was written. later.json
    // has no local counterpart and is copied now.
    kvoWriteFileBytes(t.stateFile(), "newer local");
    kvoSetFileModifiedMs(t.stateFile(), sourceTime + 1);
    kvoWriteFileBytes(root + QStringLiteral("/library/teams/A/main/a.mp3"), "older local");
    kvoSetFileModifiedMs(root + QStringLiteral("/library/teams/A/main/a.mp3"), sourceTime - 1);
    kvoSetFileModifiedMs(temp.path() + QStringLiteral("/korvanto_library/teams/A/main/a.mp3"), sourceTime);
    t.page->teamLibrary().migrateWindowsTempStorage();
    EXPECT_EQ(kvoReadFileBytes(t.stateFile()), QByteArray("newer local"));
    EXPECT_EQ(kvoReadFileBytes(root + QStringLiteral("/library/teams/A/main/a.mp3")), QByteArray("mp3"));
    EXPECT_TRUE(QFileInfo::exists(t.dataDir() + QStringLiteral("/later.json")));
}

// The marker may be written only after a move that went through. Without it the next start tries
// again, as the repeated move in the test above shows.
TEST(DesktopPageStartupLoad, AFailedDataMoveIsLoggedAndLeavesNoMarker) {
    KvoTestPage t;
    QTemporaryDir temp;
    KvoScopedEnv tmpdir("TMPDIR", temp.path());
    kvoWriteFileBytes(temp.path() + QStringLiteral("/korvanto_data/studio_config.json"), "{}");
    kvoWriteFileBytes(t.dataDir(), "a file where the data folder belongs");
    t.page->teamLibrary().migrateWindowsTempStorage();
    EXPECT_TRUE(kvoLogsContain(*t.page, QStringLiteral("Windows-Datenmigration fehlgeschlagen: ")));
    EXPECT_FALSE(QFileInfo::exists(t.root.path() + QStringLiteral("/local/Korvanto/.storage-v1-migrated")));
}

// A folder is accepted only if it is a real directory that nobody else can write to. The sticky
// bit does not help: 01777 is refused like 0775. A link is refused even though it points to the
// accepted folder, so the check looks at the link itself. A path that does not exist has its own
// result, apart from a refusal.
TEST(KvoLocalStateRestore, TempFolderTrust) {
    QTemporaryDir temp;
    const QString own = temp.path() + QStringLiteral("/own");
    const QString shared = temp.path() + QStringLiteral("/shared");
    const QString groupWritable = temp.path() + QStringLiteral("/group");
    const QString link = temp.path() + QStringLiteral("/link");
    const QString file = temp.path() + QStringLiteral("/file");
    for (const QString& folder : {own, shared, groupWritable}) {
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    // Modes are set explicitly, because those given by mkpath() depend on the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(groupWritable).constData(), 0775), 0);
    ASSERT_TRUE(QFile::link(own, link));
    kvoWriteFileBytes(file, "x");
    const std::pair<QString, KvoTempFolderTrust> cases[] = {
        {own, KvoTempFolderTrust::trusted},
        {shared, KvoTempFolderTrust::untrusted},
        {groupWritable, KvoTempFolderTrust::untrusted},
        {link, KvoTempFolderTrust::untrusted},
        {file, KvoTempFolderTrust::untrusted},
        {temp.path() + QStringLiteral("/none"), KvoTempFolderTrust::missing},
    };
    for (const auto& [folder, trust] : cases) {
        EXPECT_EQ(kvoTempStorageFolderTrust(folder), trust) << folder.toStdString();
    }
}

TEST(KvoLocalStateRestore, TempFolderOfAnotherUserIsNotTrusted) {
    QTemporaryDir temp;
    const QString foreign = temp.path() + QStringLiteral("/foreign");
    ASSERT_TRUE(QDir().mkpath(foreign));
    // With 0755 the mode gives no reason to refuse the folder, so the result below can come only
    // from its owner.
    ASSERT_EQ(::chmod(QFile::encodeName(foreign).constData(), 0755), 0);
    // A group of -1 leaves the group unchanged. An ordinary user may not give a folder away, so
    // the test is skipped there instead of failing.
    if (::chown(QFile::encodeName(foreign).constData(), ::getuid() + 1, static_cast<gid_t>(-1)) != 0) {
        GTEST_SKIP() << "handing a folder to another user needs root";
    }
    EXPECT_EQ(kvoTempStorageFolderTrust(foreign), KvoTempFolderTrust::untrusted);
}

// The temporary folder is shared by every user: a folder there that others could have filled is
// not taken over; the move goes on with what it may take and is done.
TEST(DesktopPageStartupLoad, DataMoveSkipsTempFoldersOthersCouldWrite) {
    KvoTestPage t;
    QTemporaryDir temp;
    KvoScopedEnv tmpdir("TMPDIR", temp.path());
    const QString oldData = QDir::cleanPath(temp.path()) + QStringLiteral("/korvanto_data");
    const QString oldLibrary = QDir::cleanPath(temp.path()) + QStringLiteral("/korvanto_library");
    kvoWriteFileBytes(oldData + QStringLiteral("/studio_config.json"), stateWithTeam("planted"));
    kvoWriteFileBytes(oldLibrary + QStringLiteral("/teams/A/main/a.mp3"), "mp3");
    // Only the data folder is opened to everyone; the library folder stays private. This shows
    // that each folder is judged by itself and that refusing one does not hold back the other.
    ASSERT_EQ(::chmod(QFile::encodeName(oldData).constData(), 0777), 0);
    makePrivate(oldLibrary);

    t.page->teamLibrary().migrateWindowsTempStorage();
    EXPECT_FALSE(QFileInfo::exists(t.stateFile())) << "nothing taken from a folder anyone may write";
    EXPECT_TRUE(
        kvoLogsContain(*t.page, QStringLiteral("Windows-Datenmigration übersprungen (Ordner gehört nicht "
                                               "diesem Benutzer oder ist für andere beschreibbar): ") +
                                    oldData));
    const QString root = t.root.path() + QStringLiteral("/local/Korvanto");
    EXPECT_EQ(kvoReadFileBytes(root + QStringLiteral("/library/teams/A/main/a.mp3")), QByteArray("mp3"));
    // A skipped folder still counts as dealt with: the marker is written, so later starts do not
    // look at it again.
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/.storage-v1-migrated")));
}

// The archive index is rewritten when it can be; a damaged index is logged and left as it was, and
// the move is still done (no retry at every start).
TEST(DesktopPageStartupLoad, DataMoveDoesNotHangOnADamagedArchiveIndex) {
    KvoTestPage t;
    QTemporaryDir temp;
    KvoScopedEnv tmpdir("TMPDIR", temp.path());
    kvoWriteFileBytes(temp.path() + QStringLiteral("/korvanto_data/studio_config.json"),
                      stateWithTeam("old"));
    makePrivate(temp.path() + QStringLiteral("/korvanto_data"));
    // Cut off after the key, so it cannot be parsed. The files must be copied and the marker
    // written all the same, and this text must come out unchanged.
    t.preferences->setString(QStringLiteral("kvo_season_archives"), QStringLiteral("[{\"filePath\":"));

    t.page->teamLibrary().migrateWindowsTempStorage();
    const QString marker = t.root.path() + QStringLiteral("/local/Korvanto/.storage-v1-migrated");
    EXPECT_TRUE(QFileInfo::exists(marker));
    EXPECT_EQ(kvoReadFileBytes(t.stateFile()), stateWithTeam("old"));
    EXPECT_TRUE(
        kvoLogsContain(*t.page, QStringLiteral("Saisonarchiv-Pfade konnten nicht umgeschrieben werden: ")));
    // The index trouble has its own log line. The general failure line must be absent, because it
    // goes with a move that leaves no marker.
    EXPECT_FALSE(kvoLogsContain(*t.page, QStringLiteral("Windows-Datenmigration fehlgeschlagen")));
    EXPECT_EQ(t.preferences->getString(QStringLiteral("kvo_season_archives")),
              QStringLiteral("[{\"filePath\":"));
}
