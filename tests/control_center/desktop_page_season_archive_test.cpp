/*
 * Runs season changes on a page built for the test: a team's track and cuts are archived, the team
 * is reset, and one test restores it from the history. The fixture gives the page one team with a
 * track file, two cuts and one peer, plus dialogs that answer at once. A test either calls the
 * callbacks of the team edit dialog and lets drainUntil wait for the outcome, or calls the
 * archiver and waits for its task. The outcome is read from the team, the archive's zip entries,
 * the events queued for peers and the Pellar notices.
 */
#include "control_center/kvo_season_archiver.h"
#include "control_center/kvo_season_dialogs.h"
#include "kvo_package_test_files.h"
#include "kvo_pellar_queued.h"
#include "kvo_task_wait.h"
#include "kvo_test_page.h"
#include "main/desktop_page_state.h"
#include "store/kvo_team_dialogs.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_notice_dialogs.h"
#include "sync/kvo_pellar_sync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

// The team edit dialog closes at once; the test keeps what it was asked with.
class SeasonPageTeamDialogs final : public KvoTeamDialogs {
public:
    // Keeps the callbacks onNewSeason and onShowArchives, which the test calls after the dialog
    // has closed, in place of its buttons.
    std::optional<KvoTeamEditRequest> lastRequest;
    QCoro::Task<std::optional<KvoTeamCreateResult>> createTeam(qsizetype) override { co_return std::nullopt; }
    QCoro::Task<std::optional<KvoTeamEditResult>> editTeam(KvoTeamEditRequest request) override {
        lastRequest = request;
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<bool>> confirmDelete(KvoTeam) override { co_return std::nullopt; }
};

// Confirms the new season and every restore; the history picks its first entry.
class SeasonPageDialogs final : public KvoSeasonDialogs {
public:
    int newSeasonAsked = 0;
    int historyShown = 0;
    QCoro::Task<std::optional<KvoSeasonChangeResult>> confirmNewSeason(KvoTeam, QString archiveLabel,
                                                                       QString newLabel) override {
        ++newSeasonAsked;
        // Takes both suggested labels unchanged.
        co_return KvoSeasonChangeResult{archiveLabel, newLabel};
    }
    QCoro::Task<std::optional<KvoSeasonArchive>> showHistory(KvoTeam, QList<KvoSeasonArchive> entries,
                                                             KvoSeasonArchiveDelete) override {
        ++historyShown;
        // An empty history closes without a choice, since first() must not be called on an empty
        // list.
        co_return entries.isEmpty() ? std::nullopt : std::optional<KvoSeasonArchive>(entries.first());
    }
    QCoro::Task<bool> confirmRestore(KvoSeasonArchive) override { co_return true; }
    QCoro::Task<bool> confirmDelete(KvoSeasonArchive, QObject*) override { co_return true; }
};

// Records the Pellar notices shown and closes each at once.
class SeasonPagePellarNotices final : public KvoPellarNoticeDialogs {
public:
    QStringList shown;
    QCoro::Task<std::optional<KvoPellarSongChoice>> askSongOffers(KvoPellarSongOfferContent) override {
        co_return std::nullopt;
    }
    QCoro::Task<> showNotice(QString title, QString) override {
        shown.append(title);
        co_return;
    }
};

struct SeasonPage : ::testing::Test {
    KvoTestPage t;
    SeasonPageTeamDialogs teamDialogs;
    SeasonPageDialogs seasonDialogs;

    void SetUp() override {
        page().setTeamDialogs(&teamDialogs);
        page().setSeasonDialogs(&seasonDialogs);
        // A known peer, so that the season events have someone to be queued for.
        page()._pellar->_pellarPeers.insert(QStringLiteral("http://127.0.0.2:18001"));
        kvoWriteFileBytes(page().teamLibrary().localLibraryRoot() + QStringLiteral("/jets/kuer.mp3"),
                          QByteArray(900, 'k'));
        KvoJson team = kvoTeamMap(QStringLiteral("t1"), QStringLiteral("Jets"));
        team["track"] = "jets/kuer.mp3";
        // A low marker: a season started here must raise it, a reset that came from a peer must
        // leave it at 42.
        team["teamModified"] = 42.0;
        // Two cuts, so that a restore has two upserts to send.
        team["segments"] = KvoJson::array({KvoJson{{"name", "Start"}, {"start", 0}, {"end", 8}},
                                           KvoJson{{"name", "Stunt"}, {"start", 20}, {"end", 30}}});
        page().teamLibrary().setTeams({KvoTeam::fromJson(team)});
        page().teamLibrary().setCurrentId(QStringLiteral("t1"));
    }
    KorvantoDesktopPageState& page() { return *t.page; }
    KvoTeam jets() { return page().teamLibrary().teams().first(); }
    QStringList queuedTypes() {
        QStringList types;
        for (const KvoPellarQueued& event : kvoPellarQueued(page())) {
            types.append(event.type);
        }
        return types;
    }
    // Waits for work that a callback started and that left no task to await. Each turn lets the
    // workers finish and then delivers their events, because a step on one side can start the next
    // on the other. After 2000 turns it gives up, and the result says whether the condition holds.
    bool drainUntil(const std::function<bool()>& done) {
        for (int turn = 0; turn < 2000 && !done(); ++turn) {
            QThreadPool::globalInstance()->waitForDone();
            kvoDrainEvents([&]() { return done(); });
        }
        return done();
    }
};

} // namespace

TEST_F(SeasonPage, TeamEditDialogStartsANewSeasonThatReachesPeers) {
    kvoWait(page().teamLibrary().editTeamCategory(jets()));
    ASSERT_TRUE(teamDialogs.lastRequest);
    ASSERT_TRUE(teamDialogs.lastRequest->onNewSeason);
    ASSERT_TRUE(teamDialogs.lastRequest->onShowArchives);

    teamDialogs.lastRequest->onNewSeason();
    ASSERT_TRUE(drainUntil([&]() {
        // Both conditions are needed: the archive can be listed before the team has lost its
        // track.
        return page()._seasonArchiver->_seasonArchivesForTeam(QStringLiteral("t1")).size() == 1 &&
               jets().track().isEmpty();
    }));
    EXPECT_EQ(seasonDialogs.newSeasonAsked, 1);
    const KvoSeasonArchive archive =
        page()._seasonArchiver->_seasonArchivesForTeam(QStringLiteral("t1")).first();
    EXPECT_EQ(QFileInfo(archive.filePath()).absolutePath(),
              t.dataDir() + QStringLiteral("/season_archives/t1"));
    // The track lay at jets/kuer.mp3. The archive files it under the team's own folder, and the
    // same path is the team's track after the restore below.
    EXPECT_EQ(kvoUnzipNames(archive.filePath()).last(),
              QStringLiteral("library/teams/Jets/main/Hauptlied/kuer.mp3"));
    EXPECT_TRUE(jets().segments().isEmpty());
    // A team without a marker fails here too, as 0 is not above 42.
    EXPECT_GT(jets().teamModified().value_or(0), 42.0);
    EXPECT_EQ(queuedTypes(), QStringList{QStringLiteral("team.season.reset")});
    EXPECT_TRUE(t.preferences->getString(QStringLiteral("kvo_season_archives"))
                    .value_or(QString())
                    .contains(archive.id()));

    // The history restores the archive: the season's cuts reach the peer one by one.
    teamDialogs.lastRequest.reset();
    // The dialog is opened again for a fresh request: the first one was made before there was an
    // archive, this one must count 1.
    kvoWait(page().teamLibrary().editTeamCategory(jets()));
    ASSERT_TRUE(teamDialogs.lastRequest);
    EXPECT_EQ(teamDialogs.lastRequest->archiveCount, 1);
    teamDialogs.lastRequest->onShowArchives();
    ASSERT_TRUE(drainUntil([&]() { return !jets().track().isEmpty(); }));
    EXPECT_EQ(seasonDialogs.historyShown, 1);
    EXPECT_EQ(jets().track(), QStringLiteral("teams/Jets/main/Hauptlied/kuer.mp3"));
    EXPECT_EQ(jets().segments().size(), 2);
    // The list is the whole queue so far: the first reset comes from the new season, the second
    // one and the two cuts come from the restore.
    EXPECT_EQ(queuedTypes(),
              (QStringList{QStringLiteral("team.season.reset"), QStringLiteral("team.season.reset"),
                           QStringLiteral("team.cut.upsert"), QStringLiteral("team.cut.upsert")}));
}

// A track whose file was missing when it was looked for and is back (copied in again): the new
// season archives it instead of refusing it as missing.
TEST_F(SeasonPage, ANewSeasonArchivesAFileThatCameBackAfterAMiss) {
    const QString file = page().teamLibrary().localLibraryRoot() + QStringLiteral("/jets/kuer.mp3");
    ASSERT_TRUE(QFile::remove(file));
    // The failed lookup is made on purpose: should the library remember the miss, the archiver
    // must still find the file that is written next.
    ASSERT_FALSE(page().teamLibrary().resolveLibraryFileNow(QStringLiteral("jets/kuer.mp3")));
    kvoWriteFileBytes(file, QByteArray(900, 'k'));
    kvoWait(page()._seasonArchiver->_archiveAndResetSeason(jets(), true, QStringLiteral("Saison 2026/2027"),
                                                           1900.0, QStringLiteral("Saison 2025/2026")));
    EXPECT_TRUE(jets().track().isEmpty()) << page()._logs.join(QLatin1Char('\n')).toStdString();
    const QList<KvoSeasonArchive> archives =
        page()._seasonArchiver->_seasonArchivesForTeam(QStringLiteral("t1"));
    ASSERT_EQ(archives.size(), 1);
    EXPECT_EQ(kvoUnzipNames(archives.first().filePath()).last(),
              QStringLiteral("library/teams/Jets/main/Hauptlied/kuer.mp3"));
}

TEST_F(SeasonPage, PeerDrivenResetKeepsTheMarkerAndLeavesAPellarNotice) {
    kvoWait(page()._seasonArchiver->_archiveAndResetSeason(jets(), false, QStringLiteral("Saison 2026/2027"),
                                                           1900.0, std::nullopt,
                                                           QStringLiteral("einem verbundenen Gerät")));
    // The marker stays at 42.0 because this change was not made here; only the label and the
    // content of the team move on.
    EXPECT_EQ(jets().teamModified(), 42.0);
    EXPECT_EQ(jets().seasonLabel(), QStringLiteral("Saison 2026/2027"));
    EXPECT_TRUE(jets().track().isEmpty());
    // A queued event would send the reset back to the devices it came from.
    EXPECT_TRUE(queuedTypes().isEmpty());
    ASSERT_EQ(page()._pellar->_pellarInfoNotices.size(), 1u);
    ASSERT_TRUE(page()._pellar->_pellarLastNotice);
    EXPECT_EQ((*page()._pellar->_pellarLastNotice)["title"], "Altes Lied archiviert");
    EXPECT_EQ(page()._seasonArchiver->_seasonArchivesForTeam(QStringLiteral("t1")).size(), 1);
}

TEST_F(SeasonPage, ThePeerDrivenResetNoticeCountsUntilTheNoticeButtonShowedIt) {
    SeasonPagePellarNotices notices;
    page()._pellar->setNoticeDialogs(&notices);
    kvoWait(page()._seasonArchiver->_archiveAndResetSeason(jets(), false, QStringLiteral("Saison 2026/2027"),
                                                           1900.0, std::nullopt,
                                                           QStringLiteral("einem verbundenen Gerät")));
    page()._openControlCenter();
    KvoControlCenter& center = *page().controlCenter();
    ASSERT_TRUE(drainUntil([&]() { return center.pellarPendingCount() == 1; }));

    center.onShowNextPellarNotice();
    // The title is recorded while the notice is still open, so the test also waits until the page
    // has marked it as closed.
    ASSERT_TRUE(
        drainUntil([&]() { return notices.shown.size() == 1 && !page()._pellar->_pellarNoticeOpen; }));
    EXPECT_EQ(notices.shown, QStringList{QStringLiteral("Altes Lied archiviert")});
    EXPECT_TRUE(drainUntil([&]() { return center.pellarPendingCount() == 0; }));
    EXPECT_EQ(page()._pellar->_pellarInfoNotices.size(), 1u) << "the notice itself stays";
}
