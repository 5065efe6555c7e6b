// The team library on its own: a fake host in place of the page answers its questions and records
// what the library tells it.
#include "kvo_fake_clock.h"
#include "kvo_task_wait.h"
#include "kvo_test_page.h"
#include "store/kvo_local_state_save.h"
#include "store/kvo_preferences.h"
#include "store/kvo_save_retry.h"
#include "store/kvo_store_error.h"
#include "store/kvo_team_dialogs.h"
#include "store/kvo_team_library.h"
#include "util/kvo_json.h"
#include "util/kvo_lenient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Holds both directions of the talk with the library: the flags, the dialogs pointer and the host
// name are answers a test sets, the counters and the other lists are what the library told the
// host. It lives outside the host because the library takes ownership of that one, while the test
// still has to reach the values.
struct LibraryHostRecord {
    bool mounted = true;
    bool teamSelectionBlocked = false;
    bool programSelectionBlocked = false;
    bool serverRunning = false;
    bool teamEditRefused = false;
    KvoTeamDialogs* dialogs = nullptr;
    int teamPushes = 0;
    QString hostName = QStringLiteral("Halle 2");
    QStringList logs;
    int rebuilds = 0;
    QStringList selectedTeams;
    int programSwitches = 0;
    int selectionResets = 0;
    int preloads = 0;
    QStringList pushedCurrentTeams;
    QStringList pellarEvents;
};

// Reads its answers from the record at the moment of the call, so a test can change them after the
// library has been built.
class FakeTeamLibraryHost final : public KvoTeamLibraryHost {
public:
    explicit FakeTeamLibraryHost(LibraryHostRecord& record) : m_record(record) {}

    bool libraryMounted() const override { return m_record.mounted; }
    void libraryRebuild() override { ++m_record.rebuilds; }
    void libraryAppendLog(const QString& text) override { m_record.logs.append(text); }
    void libraryMarkInteraction() override {}
    // The task returned by run can be dropped: a QCoro coroutine starts at once and keeps running
    // after its Task object is gone. Its errors can reach no caller that way, so run turns them
    // into log entries.
    void libraryStartUnawaited(QCoro::Task<> task, const QString& failurePrefix) override {
        run(std::move(task), failurePrefix);
    }
    void libraryTrace(const QString&) override {}
    bool libraryTeamEditRefusedByPlayback() const override { return m_record.teamEditRefused; }
    KvoTeamDialogs* libraryTeamDialogs() const override { return m_record.dialogs; }
    void libraryReplaceTeamList(KvoTeamList) override {}
    void libraryMainTrackChanged() override {}
    void libraryMarkTeamsChanged() override {}
    int librarySeasonArchiveCount(const QString&) const override { return 0; }
    QString libraryHostUrl() const override { return {}; }
    QCoro::Task<> libraryStartNewSeason(KvoTeam) override { co_return; }
    QCoro::Task<> libraryShowSeasonHistory(KvoTeam) override { co_return; }
    std::optional<QString> libraryRuntimeDir() const override { return std::nullopt; }
    KvoFilePicker* libraryFilePicker() const override { return nullptr; }
    QCoro::Task<> libraryReopenSpecialMode(QString) override { co_return; }
    void libraryFillStateFields(KvoLocalStateFields& fields) const override {
        fields.hostName = m_record.hostName;
    }
    bool libraryTeamSelectionBlocked() const override { return m_record.teamSelectionBlocked; }
    bool libraryProgramSelectionBlocked() const override { return m_record.programSelectionBlocked; }
    void libraryTeamSelected(const KvoTeam& team) override { m_record.selectedTeams.append(team.id()); }
    void libraryMainProgramSwitched() override { ++m_record.programSwitches; }
    void libraryResetPlaybackForSelection() override { ++m_record.selectionResets; }
    void libraryInvalidateCompetitionTrack() override {}
    bool libraryCompetitionMode() const override { return false; }
    QCoro::Task<> libraryPrepareCompetitionTrack() override { co_return; }
    QCoro::Task<> libraryPreloadCurrentTeamTracks() override {
        ++m_record.preloads;
        co_return;
    }
    bool libraryServerRunning() const override { return m_record.serverRunning; }
    QCoro::Task<> libraryPushTeamsState() override {
        ++m_record.teamPushes;
        co_return;
    }
    QCoro::Task<> libraryPushCurrentTeam(QString teamId) override {
        m_record.pushedCurrentTeams.append(teamId);
        co_return;
    }
    void libraryApplyPageState(const KvoJson&, std::int64_t, bool) override {}
    void libraryApplyPushedPageState(const KvoJson&) override {}
    bool libraryStartupIntroShowing() const override { return false; }
    QCoro::Task<> libraryPrecacheCurrentTeamAudio() override { co_return; }
    void libraryTeamsApplied() override {}
    std::optional<QString> libraryLastPushedTeamId() const override { return std::nullopt; }
    void librarySetLastPushedTeamId(std::optional<QString>) override {}
    QString libraryPellarServerId() const override { return QStringLiteral("server-1"); }
    void libraryQueueTeamSnapshot(const KvoTeam&) override {}
    void libraryQueuePellarEvent(const QString& type, const KvoJson&,
                                 const std::optional<QString>&) override {
        m_record.pellarEvents.append(type);
    }

private:
    // Takes both arguments by value, since the coroutine can outlive the call that started it and
    // references would then dangle. A caught error becomes one entry of prefix plus message: the
    // prefix "Save failed: " and the text "disk full" give "Save failed: disk full".
    QCoro::Task<> run(QCoro::Task<> task, QString failurePrefix) {
        try {
            co_await std::move(task);
        } catch (const std::exception& error) {
            m_record.logs.append(failurePrefix + QString::fromUtf8(error.what()));
        }
    }

    LibraryHostRecord& m_record;
};

// Confirms every delete and counts the questions.
class ConfirmingTeamDialogs final : public KvoTeamDialogs {
public:
    QCoro::Task<std::optional<KvoTeamCreateResult>> createTeam(qsizetype) override { co_return std::nullopt; }
    QCoro::Task<std::optional<KvoTeamEditResult>> editTeam(KvoTeamEditRequest) override {
        co_return std::nullopt;
    }
    // Notes the id before it agrees, so an empty list afterwards means that the library never got
    // as far as asking.
    QCoro::Task<std::optional<bool>> confirmDelete(KvoTeam team) override {
        asked.append(team.id());
        co_return true;
    }

    QStringList asked;
};

// A library with a fake host on a fake clock, its data root and preferences in a fresh folder.
struct LibraryRig {
    // Members are set up in the order of their declaration, not of this list: the folder exists
    // before the paths built from it, and LOCALAPPDATA is replaced before the library is
    // constructed.
    LibraryRig()
        : localAppData("LOCALAPPDATA", root.path() + QStringLiteral("/local")),
          preferences(root.path() + QStringLiteral("/kvo_preferences.json")),
          library(KvoTeamLibraryDeps{.clock = clock, .preferences = preferences, .random = random},
                  std::make_unique<FakeTeamLibraryHost>(record)) {
        library.setTeams({KvoTeam::fromJson(kvoTeamMap(QStringLiteral("a"), QStringLiteral("Alpha"))),
                          KvoTeam::fromJson(kvoTeamMap(QStringLiteral("b"), QStringLiteral("Beta")))});
        library.setCurrentId(QStringLiteral("a"));
    }
    // Saves are finished while the members are still alive; the temporary folder and the record
    // the host writes to are destroyed only after this body.
    ~LibraryRig() { library.finishLocalSaves(); }

    QString stateFile() const {
        return root.path() + QStringLiteral("/local/Korvanto/data/studio_config.json");
    }
    KvoJson storedState() const { return kvoReadJsonFile(stateFile()).value.value_or(KvoJson::object()); }
    // No pending request, an idle request queue and an idle save chain have to be seen in the same
    // poll. Callers assert the result, because a check of the file means little while a save is
    // still on its way.
    bool settleSaves() {
        return kvoPollUntilDone([this]() {
            return !library.saveRequests().pending() && library.saveRequests().idle() &&
                   library.saveChain().idle();
        });
    }

    // The order of these members matters. The folder comes first because the environment value and
    // the preferences path are built from it; clock, preferences, random source and record come
    // before the library that works with them, and are therefore destroyed after it.
    QTemporaryDir root;
    KvoScopedEnv localAppData;
    KvoFakeClock clock;
    KvoPreferences preferences;
    KvoCountingRandom random;
    LibraryHostRecord record;
    KvoTeamLibrary library;
};

// Each row is a full run from team a to team b. A blocked selection leaves the library and the
// record at their start values; the two accepted rows differ only in who is responsible for the
// state file.
TEST(KvoTeamLibrary, ATeamSelectionAsksThePlaybackAndTellsTheHostWhatFollows) {
    struct Row {
        const char* name;
        bool blocked;
        bool serverRunning;
        bool accepted;
        bool savedHere; // without a running server the library saves the selection itself
    };
    const Row rows[] = {
        {"something plays", true, false, false, false},
        {"idle, no server", false, false, true, true},
        {"idle, server runs", false, true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LibraryRig rig;
        rig.record.teamSelectionBlocked = row.blocked;
        rig.record.serverRunning = row.serverRunning;

        rig.library.selectTeam(QStringLiteral("b"));
        // Also needed for the rows that expect no file: its absence counts only once no save is
        // left that could still write it.
        ASSERT_TRUE(rig.settleSaves());

        EXPECT_EQ(rig.library.currentId(), row.accepted ? QStringLiteral("b") : QStringLiteral("a"));
        EXPECT_EQ(rig.record.selectedTeams, row.accepted ? QStringList{QStringLiteral("b")} : QStringList{});
        EXPECT_EQ(rig.record.pushedCurrentTeams,
                  row.accepted ? QStringList{QStringLiteral("b")} : QStringList{});
        // An accepted selection stays pending until the published current team comes back with the
        // same id, which the end of the loop plays through.
        EXPECT_EQ(rig.library.pendingTeamSelectionId().has_value(), row.accepted);
        EXPECT_EQ(rig.record.selectionResets, row.accepted ? 1 : 0);
        EXPECT_EQ(QFileInfo::exists(rig.stateFile()), row.savedHere);
        if (row.savedHere) {
            const KvoJson stored = rig.storedState();
            EXPECT_EQ(kvoReadText(kvoField(stored, "currentId")), QStringLiteral("b"));
            EXPECT_EQ(kvoReadText(kvoField(stored, "hostName")), QStringLiteral("Halle 2"))
                << "the host's fields are written beside the library's";
        }

        // The tracks of the chosen team are preloaded a moment later, through the host.
        rig.clock.advance(119);
        EXPECT_EQ(rig.record.preloads, 0);
        // 119 ms and then 1 ms more pin the delay at 120 ms from both sides: a shorter delay fails
        // the check before this step, a longer one the check after it.
        rig.clock.advance(1);
        EXPECT_EQ(rig.record.preloads, row.accepted ? 1 : 0);

        // The published current team confirms the selection.
        rig.library.currentTeamPublished(QStringLiteral("b"));
        EXPECT_FALSE(rig.library.pendingTeamSelectionId().has_value());
        EXPECT_FALSE(rig.library.pendingTeamSelectionAt().has_value());
    }
}

TEST(KvoTeamLibrary, ALaterSelectionCancelsTheEarlierOnesPreload) {
    LibraryRig rig;
    rig.record.serverRunning = true;
    rig.library.selectTeam(QStringLiteral("b"));
    rig.clock.advance(60);
    rig.library.selectTeam(QStringLiteral("a"));
    // This step takes the clock to 120 ms, when the first selection's preload would be due. The
    // second selection was made at 60 ms, so its own preload falls due at 180 ms.
    rig.clock.advance(60);
    EXPECT_EQ(rig.record.preloads, 0) << "the first selection's preload is dropped";
    rig.clock.advance(60);
    EXPECT_EQ(rig.record.preloads, 1);
    EXPECT_EQ(rig.library.selectionToken(), 2);
}

TEST(KvoTeamLibrary, ADeleteWaitsWhileTheHostSaysSomethingPlays) {
    for (const bool plays : {true, false}) {
        SCOPED_TRACE(plays ? "something plays" : "idle");
        LibraryRig rig;
        ConfirmingTeamDialogs dialogs;
        rig.record.dialogs = &dialogs;
        rig.record.teamEditRefused = plays;

        kvoWait(rig.library.deleteTeamFromCoaches(*rig.library.teamById(QStringLiteral("a"))));

        // No question is asked while something plays, so the refusal comes before the dialog and
        // not after a confirmed delete.
        EXPECT_EQ(dialogs.asked, plays ? QStringList{} : QStringList{QStringLiteral("a")});
        EXPECT_EQ(rig.library.teams().size(), plays ? 2 : 1);
        EXPECT_EQ(rig.library.currentId(), plays ? QStringLiteral("a") : QStringLiteral("b"))
            << "the current team's delete makes the first remaining team current";
        EXPECT_EQ(rig.record.teamPushes, plays ? 0 : 1) << "the new list is published through the host";
    }
}

TEST(KvoTeamLibrary, AFailedSaveIsLoggedThroughTheHostAndTriedAgainOnTheClock) {
    LibraryRig rig;
    // A file where the data folder belongs: no save can create its folder.
    const QString dataRoot = rig.root.path() + QStringLiteral("/local/Korvanto");
    ASSERT_TRUE(QDir().mkpath(dataRoot));
    kvoWriteFileBytes(dataRoot + QStringLiteral("/data"), "in the way");

    // The wait ends without an exception although the write fails: for this kind of request the
    // log is where the failure shows.
    kvoWait(rig.library.saveLocalState());
    ASSERT_EQ(rig.record.logs.size(), 1) << rig.record.logs.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(rig.record.logs.first().startsWith(QStringLiteral("Lokales Config-Backup fehlgeschlagen: ")))
        << rig.record.logs.first().toStdString();
    EXPECT_FALSE(QFileInfo::exists(rig.stateFile()));

    // The folder becomes writable; the retry after its pause writes the state without a new request.
    ASSERT_TRUE(QFile::remove(dataRoot + QStringLiteral("/data")));
    // Stops 1 ms short of the pause that follows the first failed try, with the obstacle already
    // gone. A file at this point could come only from a retry that started too early.
    rig.clock.advance(kvoSaveRetryDelayMs(1) - 1);
    ASSERT_TRUE(rig.settleSaves());
    EXPECT_FALSE(QFileInfo::exists(rig.stateFile())) << "no try before the pause has passed";
    rig.clock.advance(1);
    // Polls for the file first, because the retry is started by the clock and no task is at hand
    // to wait for; settling afterwards makes sure that the write is over before the content is
    // read.
    ASSERT_TRUE(kvoPollUntilDone([&rig]() { return QFileInfo::exists(rig.stateFile()); }));
    ASSERT_TRUE(rig.settleSaves());
    EXPECT_EQ(kvoReadText(kvoField(rig.storedState(), "currentId")), QStringLiteral("a"));
}

// A change whose caller answers for it (a remote's edit, a push, an import) learns whether its save
// wrote the state file: the requests of one burst share the failed save and each fails; a save
// that writes the file later holds their changes too and fails nobody. An ordinary request only
// logs, as before.
TEST(KvoTeamLibrary, ASaveThatAnswersForAChangeFailsWhileTheStateFileCannotBeWritten) {
    LibraryRig rig;
    // A file where the data folder belongs: no save can create its folder.
    const QString dataRoot = rig.root.path() + QStringLiteral("/local/Korvanto");
    ASSERT_TRUE(QDir().mkpath(dataRoot));
    kvoWriteFileBytes(dataRoot + QStringLiteral("/data"), "in the way");

    // Both tasks are started before either is waited for, which is what makes them one burst.
    // Waiting for the first before making the second would lead to two failed saves and a second
    // log entry.
    QCoro::Task<> first = rig.library.saveLocalStateOrFail();
    QCoro::Task<> second = rig.library.saveLocalStateOrFail();
    for (QCoro::Task<>* request : {&first, &second}) {
        try {
            kvoWait(std::move(*request));
            // Reached only when the wait did not throw. ADD_FAILURE notes the error without
            // leaving the test, so the second request is still checked.
            ADD_FAILURE() << "answered as saved";
        } catch (const KvoStoreError& error) {
            EXPECT_TRUE(
                error.message().startsWith(QStringLiteral("Änderung konnte nicht gespeichert werden: ")))
                << error.message().toStdString();
        }
    }
    EXPECT_EQ(rig.record.logs.size(), 1)
        << "one save for both: " << rig.record.logs.join(QLatin1Char('\n')).toStdString();
    EXPECT_NO_THROW(kvoWait(rig.library.saveLocalState())) << "an ordinary edit's request";

    ASSERT_TRUE(QFile::remove(dataRoot + QStringLiteral("/data")));
    // The fake clock has not moved since the failures, so no retry has come due: the file is
    // written by the save of this request itself.
    EXPECT_NO_THROW(kvoWait(rig.library.saveLocalStateOrFail()));
    EXPECT_EQ(kvoReadText(kvoField(rig.storedState(), "currentId")), QStringLiteral("a"));
}

} // namespace
