/*
 * Checks how the page's state gets to disk and survives failures. A save request waits for the
 * next event loop turn, where the state is taken as one payload for the preference copy and the
 * state file; a worker writes the file, after rotating .bak1 and .bak2 and sometimes making a
 * timestamped copy. The team's name marks which version a file holds. Pauses and copy intervals
 * run on a fake clock, so they pass only when a test advances it. A save has to be awaited or
 * settled, or the page closed, before its files are looked at.
 */
#include "kvo_task_wait.h"
#include "kvo_test_page.h"
#include "store/kvo_local_state_files.h"
#include "store/kvo_save_retry.h"
#include "store/kvo_store_error.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_sync.h"
#include "util/kvo_iso_time.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTime>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Replaces the whole list with one team under a fixed id, so that two states differ only in the
// name and savedName() can tell them apart.
void setTeams(KorvantoDesktopPageState& page, const QString& name) {
    page.teamLibrary().setTeams({KvoTeam::fromJson(kvoTeamMap(QStringLiteral("t1"), name))});
    page.teamLibrary().setCurrentId(QStringLiteral("t1"));
}

// Sorted by name, which for stamps with four-digit years is also the order of time, so the last
// entry is the newest copy.
QStringList backupNames(const KvoTestPage& t) {
    return QDir(t.backupsDir()).entryList(QDir::Files, QDir::Name);
}

// Gives a marker text when the file does not parse, so that a comparison fails with a readable
// value. A file that parses must hold at least one named team.
QString savedName(const QString& path) {
    const auto parsed = kvoReadJsonFile(path);
    if (!parsed.ok()) {
        return QStringLiteral("<unreadable>");
    }
    return kvoFromUtf8((*parsed.value)["teams"][0]["name"].get<std::string>());
}

} // namespace

TEST(DesktopPageLocalState, PayloadKeysInOrderWrittenIndentedAndAsCompactPreference) {
    KvoTestPage t;
    auto& page = *t.page;
    setTeams(page, QStringLiteral("Sparks"));
    // Put in against the alphabet, so that a sorted list in the file would show up in the check
    // below.
    page._pellar->_pellarSeenEventIds.insert(QStringLiteral("e2"));
    page._pellar->_pellarSeenEventIds.insert(QStringLiteral("e1"));
    page._pellar->_pellarSongDecisions["k"] = KvoJson::object({{"v", 1}});
    kvoWait(page.teamLibrary().saveLocalState());

    const QByteArray text = kvoReadFileBytes(t.stateFile());
    const auto parsed = kvoParseJson(text);
    ASSERT_TRUE(parsed.ok());
    std::vector<std::string> keys;
    for (const auto& item : parsed.value->items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"teams",
                                              "currentId",
                                              "volMain",
                                              "volCz",
                                              "czRepeat",
                                              "volTabata",
                                              "volSally",
                                              "hostName",
                                              "extraTrackPlayedThresholdPercent",
                                              "extraTrackPlayedVisibleMinutes",
                                              "pellarServerId",
                                              "pellarOutbox",
                                              "pellarDeferredEvents",
                                              "pellarSeenEventIds",
                                              "pellarCutConflicts",
                                              "pellarSongOffers",
                                              "pellarSongDecisions",
                                              "pellarSongHashCache",
                                              "pellarInfoNotices",
                                              "pellarLastNotice"}))
        << "no snooze key while the snooze time is unset";
    EXPECT_TRUE(text.startsWith("{\n  \"teams\": [\n    {\n      \"id\": \"t1\""))
        << text.left(60).toStdString();
    EXPECT_EQ((*parsed.value)["pellarSeenEventIds"], KvoJson::array({"e2", "e1"})) << "insertion order";
    // JSON has no number for infinity, so the endless repeat is stored as text.
    EXPECT_EQ((*parsed.value)["czRepeat"], "Infinity");
    EXPECT_TRUE((*parsed.value)["pellarLastNotice"].is_null());
    // The file's document, written again in compact form, has to equal the preference text, so
    // both hold the same values in the same key order.
    EXPECT_EQ(t.preferences->getString(QStringLiteral("kvo_local_player_state")),
              QString::fromUtf8(kvoJsonCompact(*parsed.value)));

    page.teamLibrary().setCurrentId(std::nullopt);
    page._pellar->_pellarNoticeSnoozedUntil = t.clock.nowMicros();
    const KvoJson payload = page.teamLibrary().localStatePayload();
    EXPECT_TRUE(payload["currentId"].is_null());
    EXPECT_EQ(kvoMicrosFromIso(kvoFromUtf8(payload["pellarNoticeSnoozedUntil"].get<std::string>())),
              t.clock.nowMicros());
    // With the snooze time set, the second key from the end is still pellarInfoNotices, so the
    // snooze key goes in ahead of the last two keys and is not appended.
    EXPECT_EQ(std::prev(std::prev(payload.end())).key(), "pellarInfoNotices");
}

TEST(DesktopPageLocalState, FirstSaveMakesNoCopiesAndLaterSavesRotateBak1AndBak2) {
    KvoTestPage t;
    auto& page = *t.page;
    setTeams(page, QStringLiteral("one"));
    kvoWait(page.teamLibrary().saveLocalState());
    EXPECT_EQ(savedName(t.stateFile()), QStringLiteral("one"));
    EXPECT_FALSE(QFileInfo::exists(t.stateFile() + QStringLiteral(".bak1")));
    EXPECT_FALSE(QFileInfo::exists(t.backupsDir())) << "no state file yet: no timestamped copy";

    // Each save moves the copies down by one: saving "two" puts "one" in .bak1, then saving
    // "three" moves "one" to .bak2 and puts "two" in .bak1.
    setTeams(page, QStringLiteral("two"));
    kvoWait(page.teamLibrary().saveLocalState());
    setTeams(page, QStringLiteral("three"));
    kvoWait(page.teamLibrary().saveLocalState());
    EXPECT_EQ(savedName(t.stateFile()), QStringLiteral("three"));
    EXPECT_EQ(savedName(t.stateFile() + QStringLiteral(".bak1")), QStringLiteral("two"));
    EXPECT_EQ(savedName(t.stateFile() + QStringLiteral(".bak2")), QStringLiteral("one"));
    EXPECT_FALSE(QFileInfo::exists(t.stateFile() + QStringLiteral(".tmp")));
    EXPECT_FALSE(QFileInfo::exists(t.stateFile() + QStringLiteral(".bak1.tmp")));
}

// Requests of one turn share one save at the next turn, which writes the state as it is then; a
// save still waiting when the page is disposed or destroyed is written before it goes.
TEST(DesktopPageLocalState, RequestsOfOneTurnShareOneSaveAndAWaitingSaveOutlivesThePage) {
    KvoTestPage t;
    auto& page = *t.page;
    setTeams(page, QStringLiteral("one"));
    kvoWait(page.teamLibrary().saveLocalState());
    setTeams(page, QStringLiteral("two"));
    // The returned task is dropped on purpose; the save goes ahead without anyone waiting for it.
    page.teamLibrary().saveLocalState();
    setTeams(page, QStringLiteral("three"));
    page.teamLibrary().saveLocalState(true);
    EXPECT_EQ(savedName(t.stateFile()), QStringLiteral("one")) << "nothing is written in the caller's turn";
    ASSERT_TRUE(kvoSettleLocalSaves(page));
    EXPECT_EQ(savedName(t.stateFile()), QStringLiteral("three"));
    EXPECT_EQ(savedName(t.stateFile() + QStringLiteral(".bak1")), QStringLiteral("one")) << "one rotation";
    EXPECT_FALSE(QFileInfo::exists(t.stateFile() + QStringLiteral(".bak2")));
    EXPECT_EQ(backupNames(t).size(), 1) << "the forced copy of the joined request is made";

    setTeams(page, QStringLiteral("disposed"));
    page.teamLibrary().saveLocalState();
    // The file is read straight after this call with no event loop turn between, so dispose() has
    // to finish the write before it returns.
    page.dispose();
    EXPECT_EQ(savedName(t.stateFile()), QStringLiteral("disposed"));

    t.restart();
    // The reference page still names the page from before the restart, so from here on the new one
    // is reached through t.page.
    setTeams(*t.page, QStringLiteral("destroyed"));
    t.page->teamLibrary().saveLocalState();
    t.restart();
    EXPECT_EQ(savedName(t.stateFile()), QStringLiteral("destroyed"));
}

TEST(DesktopPageLocalState, TimestampedCopiesEvery120SecondsOrWhenForced) {
    KvoTestPage t;
    auto& page = *t.page;
    // Built from local date and time, so the expected file names hold in any time zone.
    t.clock.setWallMicros(QDateTime(QDate(2025, 3, 5), QTime(7, 5, 9)).toMSecsSinceEpoch() * 1000);
    setTeams(page, QStringLiteral("v1"));
    kvoWait(page.teamLibrary().saveLocalState());
    setTeams(page, QStringLiteral("v2"));
    kvoWait(page.teamLibrary().saveLocalState());
    EXPECT_EQ(backupNames(t), QStringList({"studio_config.20250305_070509.json"}))
        << "the first save of a run that finds a state file copies it";
    // A copy is taken of the file as it is before the save replaces it, so the save of "v2" leaves
    // a copy of "v1".
    EXPECT_EQ(savedName(t.backupsDir() + QStringLiteral("/studio_config.20250305_070509.json")),
              QStringLiteral("v1"));

    t.clock.advance(30'000);
    setTeams(page, QStringLiteral("v3"));
    kvoWait(page.teamLibrary().saveLocalState());
    EXPECT_EQ(backupNames(t).size(), 1) << "30 s later: no copy";

    // 30,000 ms and 89,999 ms make 119,999 ms since the first copy; the single millisecond after
    // that reaches the limit of 120 s.
    t.clock.advance(89'999);
    kvoWait(page.teamLibrary().saveLocalState());
    EXPECT_EQ(backupNames(t).size(), 1) << "one millisecond short of 120 s";
    t.clock.advance(1);
    kvoWait(page.teamLibrary().saveLocalState());
    EXPECT_EQ(backupNames(t).size(), 2) << "120 s after the last copy";

    // The clock now reads 07:07:10, that is 07:05:09 plus 121 s. The save of "v4" copies "v3"
    // under that second, and the save of "v5", 400 ms later and still in the same second, copies
    // "v4" over it.
    t.clock.advance(1000);
    setTeams(page, QStringLiteral("v4"));
    kvoWait(page.teamLibrary().saveLocalState(true));
    setTeams(page, QStringLiteral("v5"));
    t.clock.advance(400);
    kvoWait(page.teamLibrary().saveLocalState(true));
    const QStringList names = backupNames(t);
    ASSERT_EQ(names.size(), 3) << "two forced copies in the same second share one name";
    EXPECT_EQ(names.last(), QStringLiteral("studio_config.20250305_070710.json"));
    EXPECT_EQ(savedName(t.backupsDir() + QLatin1Char('/') + names.last()), QStringLiteral("v4"))
        << "the second forced copy replaced the first";
}

TEST(DesktopPageLocalState, TrimKeepsTheTwentyNewestAndLeavesForeignFiles) {
    KvoTestPage t;
    const QString dir = t.backupsDir();
    const std::int64_t base = 1'700'000'000'000;
    // File 100 is the oldest and file 79 the newest, one second apart.
    for (int i = 0; i < 22; ++i) {
        // Names and times in opposite order, so the trim must go by time.
        const QString path = dir + QStringLiteral("/studio_config.%1.json").arg(100 - i);
        kvoWriteFileBytes(path, "{}");
        kvoSetFileModifiedMs(path, base + i * 1000);
    }
    // The upper-case ending still counts as a backup. Its time lies between those of files 100 and
    // 99, so it has to go along with them.
    kvoWriteFileBytes(dir + QStringLiteral("/studio_config.CAPS.JSON"), "{}");
    kvoSetFileModifiedMs(dir + QStringLiteral("/studio_config.CAPS.JSON"), base + 500);
    // Each of these misses the prefix or the ending of a backup name. They are older than every
    // backup, so a trim that took them in would delete them first.
    for (const char* foreign : {"/notes.json", "/other_config.1.json", "/studio_config.1.json.tmp"}) {
        kvoWriteFileBytes(dir + QLatin1String(foreign), "x");
        kvoSetFileModifiedMs(dir + QLatin1String(foreign), base - 10'000);
    }
    t.page->teamLibrary().trimLocalTimestampBackups(dir);

    const QStringList left = QDir(dir).entryList(QDir::Files);
    // 23 backups are trimmed to 20, which removes 100, CAPS and 99; with the 3 foreign files, 23
    // files remain.
    EXPECT_EQ(left.size(), 23);
    for (const char* gone : {"studio_config.100.json", "studio_config.99.json", "studio_config.CAPS.JSON"}) {
        EXPECT_FALSE(left.contains(QLatin1String(gone))) << gone;
    }
    for (const char* kept :
         {"notes.json", "other_config.1.json", "studio_config.1.json.tmp", "studio_config.98.json"}) {
        EXPECT_TRUE(left.contains(QLatin1String(kept))) << kept;
    }
}

TEST(DesktopPageLocalState, AFailedWriteKeepsTheOldFileAndLaterSavesStillRunInOrder) {
    KvoTestPage t;
    auto& page = *t.page;
    setTeams(page, QStringLiteral("old"));
    kvoWait(page.teamLibrary().saveLocalState());
    // A folder where the temporary file belongs makes the write fail.
    QDir().mkpath(t.stateFile() + QStringLiteral(".tmp"));
    setTeams(page, QStringLiteral("lost"));
    // The wait ends normally although the write fails: the failure reaches the log, not the one
    // who waits for the save.
    kvoWait(page.teamLibrary().saveLocalState());
    EXPECT_EQ(savedName(t.stateFile()), QStringLiteral("old"));
    EXPECT_TRUE(t.page->_logs.last().contains(
        QStringLiteral("] Lokales Config-Backup fehlgeschlagen: studio_config.json.tmp")))
        << t.page->_logs.last().toStdString();
    EXPECT_TRUE(
        t.preferences->getString(QStringLiteral("kvo_local_player_state"))->contains(QStringLiteral("lost")))
        << "the preference copy holds the newest payload even when the disk save fails";

    // The fake clock has not moved, so no timed retry takes part; the save of "new" is a request
    // of its own and shows that the failed one does not block the chain.
    QDir(t.stateFile() + QStringLiteral(".tmp")).removeRecursively();
    setTeams(page, QStringLiteral("new"));
    kvoWait(page.teamLibrary().saveLocalState());
    EXPECT_EQ(savedName(t.stateFile()), QStringLiteral("new"));
    EXPECT_TRUE(page.teamLibrary().saveChain().idle());
}

TEST(DesktopPageLocalState, AFailedCopyIsLoggedAndTheStateFileIsStillWritten) {
    struct Case {
        const char* what;
        const char* blocker; // made a non-empty folder (or a file for "backups") to break one copy
    };
    for (const Case& c : {Case{"timestamped copy", "backups"}, Case{"rotation", "studio_config.json.bak2"}}) {
        KvoTestPage t;
        auto& page = *t.page;
        setTeams(page, QStringLiteral("before"));
        kvoWait(page.teamLibrary().saveLocalState());
        const QString blocker = t.dataDir() + QLatin1Char('/') + QLatin1String(c.blocker);
        // The first save made no backups folder, so the name is still free and a plain file can
        // take it.
        if (QLatin1String(c.blocker) == QLatin1String("backups")) {
            kvoWriteFileBytes(blocker, "not a folder");
        } else {
            // Writing a file inside creates the folder as well, and keeps it from being empty.
            kvoWriteFileBytes(blocker + QStringLiteral("/inside"), "x");
        }
        setTeams(page, QStringLiteral("after"));
        kvoWait(page.teamLibrary().saveLocalState(true));
        EXPECT_EQ(savedName(t.stateFile()), QStringLiteral("after")) << c.what;
        EXPECT_TRUE(page._logs.join(QLatin1Char('\n'))
                        .contains(QStringLiteral("Lokales Config-Backup fehlgeschlagen: ")))
            << c.what;
    }
}

TEST(DesktopPageLocalState, BackupInfoCountsTimestampedCopiesAndTakesTheNewestTime) {
    KvoTestPage t;
    auto& page = *t.page;
    setTeams(page, QStringLiteral("a"));
    kvoWait(page.teamLibrary().saveLocalState());
    kvoWait(page.teamLibrary().saveLocalState(true));
    // This file gets the latest time of all but does not have a backup's name, so it must change
    // neither the count nor the newest time.
    kvoWriteFileBytes(t.backupsDir() + QStringLiteral("/readme.txt"), "x");
    kvoSetFileModifiedMs(t.backupsDir() + QStringLiteral("/readme.txt"), 4'000'000'000'000);
    // The state file's own time counts towards lastBackupAt. The value is in milliseconds and lies
    // far ahead of the present, so it outranks the copies just made.
    kvoSetFileModifiedMs(t.stateFile(), 3'000'000'000'000);
    page.teamLibrary().refreshBackupInfo();
    ASSERT_TRUE(page.teamLibrary().backupInfo().has_value());
    EXPECT_EQ(page.teamLibrary().backupInfo()->backupsPath, t.backupsDir());
    EXPECT_EQ(page.teamLibrary().backupInfo()->backupCount, 1) << ".bak1 and foreign files are not counted";
    EXPECT_EQ(page.teamLibrary().backupInfo()->lastBackupAt, 3'000'000'000'000);

    page.dispose();
    kvoWait(page.teamLibrary().saveLocalState(true));
    // On a closed page the refresh leaves the earlier info in place, and waiting for a save on it
    // still comes to an end.
    page.teamLibrary().refreshBackupInfo();
    EXPECT_EQ(page.teamLibrary().backupInfo()->backupCount, 1) << "a closed page keeps its last info";
}

TEST(KvoLocalStateFiles, BackupStampIsLocalTimeWithTwoDigitParts) {
    EXPECT_EQ(kvoBackupStamp(QDateTime(QDate(2025, 3, 5), QTime(7, 5, 9)).toMSecsSinceEpoch() * 1000),
              QStringLiteral("20250305_070509"));
    // Only the year goes without leading zeros: 987 stays three digits long, while month, day,
    // hour, minute and second fill two each.
    EXPECT_EQ(kvoBackupStamp(QDateTime(QDate(987, 12, 31), QTime(23, 0, 0)).toMSecsSinceEpoch() * 1000),
              QStringLiteral("9871231_230000"));
}

// A disk that fills up part-way through the state file's write (here: the file size limit, which
// cuts the write short the same way) is logged with the system's reason, and the old file stays.
TEST(KvoLocalStateFiles, AWriteCutShortNamesTheSystemsReason) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("studio_config.json"));
    kvoWriteFileBytes(target, "old");
    QString error;
    {
        // Going over the file size limit raises SIGXFSZ, which ends the process by default. With
        // the signal ignored, the write fails with EFBIG instead, and that is the error to be
        // tested.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
        rlimit lowered = previous;
        // Only the soft limit is lowered; the hard limit stays, so the process may raise the soft
        // one again afterwards. Of the 5000 bytes written below, at most 1000 fit.
        lowered.rlim_cur = 1000;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
        try {
            kvoWriteFileAtomic(target, QByteArray(5000, 'x'));
        } catch (const KvoStoreError& failure) {
            error = failure.message();
        }
        // The limit holds for the whole process, so it is put back before the checks, which may
        // themselves write output to a file.
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    EXPECT_EQ(error,
              QStringLiteral("studio_config.json.tmp: ") + QString::fromLocal8Bit(std::strerror(EFBIG)));
    EXPECT_FALSE(error.contains(QStringLiteral("Unknown error")));
    EXPECT_EQ(kvoReadFileBytes(target), QByteArray("old"));
    // The cut-off temporary file is removed after the failure, and the target was never opened for
    // the new bytes, so it still reads "old".
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".tmp")));
}

TEST(KvoSaveRetry, PausesGrowFromTwoSecondsToOneMinute) {
    // The count includes the failure just reported, so it starts at 1. From the fifth failure on
    // the pause stays at 60 s, however high the count goes.
    const std::pair<int, int> cases[] = {{1, 2'000},  {2, 5'000},  {3, 15'000},  {4, 30'000},
                                         {5, 60'000}, {6, 60'000}, {100, 60'000}};
    for (const auto& [failures, delay] : cases) {
        EXPECT_EQ(kvoSaveRetryDelayMs(failures), delay) << failures;
    }
}

TEST(KvoSaveRetry, TriesAgainAfterEachPauseUntilASaveSucceeds) {
    KvoFakeClock clock;
    std::vector<std::int64_t> tries;
    // The callback only notes the time of the try; the test plays the saver and reports each
    // outcome itself.
    KvoSaveRetry retry(clock, [&]() { tries.push_back(clock.monotonicMillis()); });
    const std::int64_t start = clock.monotonicMillis();
    EXPECT_FALSE(retry.unsaved());
    retry.saveFailed();
    EXPECT_TRUE(retry.unsaved());
    clock.advance(1'999);
    EXPECT_TRUE(tries.empty());
    clock.advance(1);
    ASSERT_EQ(tries.size(), 1u);
    retry.saveFailed(); // the try failed too
    // The second failure in a row calls for 5 s, so the second try comes 2,000 + 5,000 = 7,000 ms
    // after the start.
    clock.advance(5'000);
    ASSERT_EQ(tries.size(), 2u);
    EXPECT_EQ(tries[1] - start, 7'000);
    retry.saveSucceeded();
    EXPECT_FALSE(retry.unsaved());
    clock.advance(600'000);
    EXPECT_EQ(tries.size(), 2u) << "nothing more once a save has succeeded";

    // The success has reset the count, so this failure waits 2 s again and not the 15 s of a third
    // one.
    retry.saveFailed();
    clock.advance(2'000);
    EXPECT_EQ(tries.size(), 3u) << "the pauses start over";
    retry.saveFailed();
    retry.stop();
    clock.advance(600'000);
    EXPECT_EQ(tries.size(), 3u) << "stopped: no timed tries";
    // Stopping ends the timed tries but keeps the mark that something is unsaved, so a closing
    // page can still tell that one last save is due.
    EXPECT_TRUE(retry.unsaved());
}

// An edit whose save failed (the disk was full) is not forgotten: the save is tried again on the
// clock until it succeeds, and once more when the page goes, so a restart still finds it.
TEST(DesktopPageLocalState, AFailedSaveIsTriedAgainUntilTheEditIsOnDisk) {
    enum class Then { WaitForTheRetry, CloseThePage };
    for (const Then then : {Then::WaitForTheRetry, Then::CloseThePage}) {
        SCOPED_TRACE(then == Then::WaitForTheRetry ? "retry on the clock" : "retry when the page goes");
        KvoTestPage t;
        auto& page = *t.page;
        setTeams(page, QStringLiteral("old"));
        kvoWait(page.teamLibrary().saveLocalState());
        const QString blocker = t.stateFile() + QStringLiteral(".tmp");
        // A folder with the temporary file's name cannot be opened for writing, so each save fails
        // with EISDIR until the folder is removed.
        QDir().mkpath(blocker);
        setTeams(page, QStringLiteral("edited"));
        kvoWait(page.teamLibrary().saveLocalState());
        ASSERT_EQ(savedName(t.stateFile()), QStringLiteral("old"));
        EXPECT_TRUE(kvoLogsContain(page, QStringLiteral("Lokales Config-Backup fehlgeschlagen: "
                                                        "studio_config.json.tmp: ") +
                                             QString::fromLocal8Bit(std::strerror(EISDIR))));

        // Still full at the first try; free again before the second.
        t.clock.advance(2'000);
        // Advancing the clock only sets the retry off; its file work has to settle before the
        // result can be read. This retry fails too, which makes the next pause 5 s.
        ASSERT_TRUE(kvoSettleLocalSaves(page));
        EXPECT_EQ(savedName(t.stateFile()), QStringLiteral("old"));
        QDir(blocker).removeRecursively();
        if (then == Then::WaitForTheRetry) {
            // The pause of 5,000 ms is split into 4,999 and 1, to show that the retry comes
            // neither early nor late.
            t.clock.advance(4'999);
            ASSERT_TRUE(kvoSettleLocalSaves(page));
            EXPECT_EQ(savedName(t.stateFile()), QStringLiteral("old")) << "not before its pause is over";
            t.clock.advance(1);
            ASSERT_TRUE(kvoSettleLocalSaves(page));
        } else {
            // No time passes here: closing the page has to try the unsaved edit again without
            // waiting for the pause to end.
            page.dispose();
        }
        EXPECT_EQ(savedName(t.stateFile()), QStringLiteral("edited"));
        // The new page must not write an older or empty state over the edit when it starts.
        t.restart();
        EXPECT_EQ(savedName(t.stateFile()), QStringLiteral("edited"));
    }
}

namespace {

// The name is taken by value because the coroutine goes on after the caller's expression has
// ended, when a reference to a temporary would dangle. The list is held by pointer and has to
// outlive the wait.
QCoro::Task<> localSaveNoted(QCoro::Task<> save, QStringList* done, QString name) {
    co_await save;
    done->append(name);
}

// Waits for a save, then changes the library and asks for one more, as an edit that follows a save.
QCoro::Task<> localSaveThenEdit(KorvantoDesktopPageState* page) {
    // A QCoro task starts running at once, so the request is made in the caller's turn, and the
    // rest follows when that save completes.
    QCoro::Task<> first = page->teamLibrary().saveLocalState();
    co_await first;
    setTeams(*page, QStringLiteral("after the first save"));
    page->teamLibrary().saveLocalState();
}

} // namespace

// The second burst comes while the first one's files are still being written on the worker: the
// first completes first, the second is written after it (its rotation keeps the first in .bak1).
TEST(DesktopPageLocalState, TwoBurstsInARowKeepTheirOrder) {
    KvoTestPage t;
    auto& page = *t.page;
    setTeams(page, QStringLiteral("zero"));
    kvoWait(page.teamLibrary().saveLocalState());
    QStringList done;
    setTeams(page, QStringLiteral("one"));
    localSaveNoted(page.teamLibrary().saveLocalState(), &done, QStringLiteral("first"));
    localSaveNoted(page.teamLibrary().saveLocalState(), &done, QStringLiteral("first, joined"));
    // The first burst starts at the next turn and hands its files to the worker.
    ASSERT_TRUE(kvoDrainEvents([&page]() { return !page.teamLibrary().saveRequests().pending(); }));
    setTeams(page, QStringLiteral("two"));
    localSaveNoted(page.teamLibrary().saveLocalState(), &done, QStringLiteral("second"));
    // Changed after the second burst's first request but before its turn, so the shared save
    // writes this name and "two" is in no file.
    setTeams(page, QStringLiteral("two, joined"));
    QCoro::Task<> last = page.teamLibrary().saveLocalState();
    kvoWait(std::move(last));
    // Saves complete in the order they were asked for, and a joined request completes with the
    // save it joined. The last request is awaited directly and so adds no entry.
    EXPECT_EQ(done, QStringList({"first", "first, joined", "second"}));
    EXPECT_EQ(savedName(t.stateFile()), QStringLiteral("two, joined"));
    EXPECT_EQ(savedName(t.stateFile() + QStringLiteral(".bak1")), QStringLiteral("one"));
    EXPECT_EQ(savedName(t.stateFile() + QStringLiteral(".bak2")), QStringLiteral("zero"));
    EXPECT_TRUE(t.preferences->getString(QStringLiteral("kvo_local_player_state"))
                    ->contains(QStringLiteral("two, joined")));
}

// dispose() writes what waits or runs before it returns, and also a save that a finished save's
// requester asks for while dispose() is completing it.
TEST(DesktopPageLocalState, ASaveRequestedDuringDisposeIsWritten) {
    KvoTestPage t;
    auto& page = *t.page;
    setTeams(page, QStringLiteral("first"));
    // The coroutine runs on although its task is dropped, and is now waiting for its first save.
    localSaveThenEdit(&page);
    ASSERT_TRUE(kvoDrainEvents([&page]() { return !page.teamLibrary().saveRequests().pending(); }));
    // Completing the first save resumes the coroutine, which edits the team and asks for another
    // save while dispose() is still running. One pass over the waiting saves would miss it, so
    // dispose() has to go on until nothing new is asked for.
    page.dispose();
    EXPECT_EQ(savedName(t.stateFile()), QStringLiteral("after the first save"));
    EXPECT_EQ(savedName(t.stateFile() + QStringLiteral(".bak1")), QStringLiteral("first"));
    // Requests, chain and writer are checked one by one, since a save passes through all three and
    // could be left behind in any of them.
    EXPECT_TRUE(page.teamLibrary().saveRequests().idle());
    EXPECT_TRUE(page.teamLibrary().saveChain().idle());
    EXPECT_TRUE(page.teamLibrary().saveWriter().idle());
}
