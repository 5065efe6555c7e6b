/*
 * Runs the create, edit, delete, reorder and replace operations of a page's team library against
 * fake dialogs, a test clock and files under a test root. The fixture builds the page, hands it
 * the dialogs and registers a peer. A test then sets the teams and the dialog answer, runs the
 * operation and compares the resulting teams, the queued events, the library files or the saved
 * state file. With a delay set, an operation stays suspended inside its dialog, so a test can
 * change the library in the meantime and must advance the clock before it waits for the result.
 */
#include "audio/kvo_host_playback.h"
#include "kvo_host_playback_probe.h"
#include "kvo_pellar_queued.h"
#include "kvo_task_failure.h"
#include "kvo_test_page.h"
#include "server/kvo_host_server.h"
#include "stage/kvo_brimlo_mode.h"
#include "store/kvo_extra_track_recovery.h"
#include "store/kvo_team_dialogs.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_sync.h"
#include "util/kvo_base36.h"

#include <QDir>
#include <QFileInfo>

#include <qcorotask.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace std::chrono_literals;

namespace {

// Answers the team dialogs; with a delay the answer comes when the test advances the clock.
class FakeTeamDialogs final : public KvoTeamDialogs {
public:
    explicit FakeTeamDialogs(KvoClock& clock) : m_clock(clock) {}

    // An answer left unset means the user dismissed the dialog, so a test that sets none still
    // sees the dialog open but gets no change from it.
    std::optional<KvoTeamCreateResult> createAnswer;
    std::function<std::optional<KvoTeamEditResult>(const KvoTeamEditRequest&)> editAnswer;
    std::optional<bool> deleteAnswer;
    // With 0 the dialog answers without suspending, and the clock need not be advanced.
    int delayMs = 0;
    // Counts dialogs of all three kinds together, so create, edit and delete in a row give 3.
    int opened = 0;
    std::optional<KvoTeamEditRequest> lastEditRequest;
    std::optional<qsizetype> lastCreateTeamCount;

    // The count is recorded before the wait. QCoro tasks start running at once, so a test can
    // check it while the dialog is still open.
    QCoro::Task<std::optional<KvoTeamCreateResult>> createTeam(qsizetype teamCount) override {
        ++opened;
        lastCreateTeamCount = teamCount;
        co_await wait();
        co_return std::optional<KvoTeamCreateResult>(createAnswer); // copies: GCC 12 would move from members
    }
    // The request is taken by value because the coroutine may suspend: a reference to the caller's
    // object could dangle by the time the answer is built.
    QCoro::Task<std::optional<KvoTeamEditResult>> editTeam(KvoTeamEditRequest request) override {
        ++opened;
        lastEditRequest = request;
        co_await wait();
        // The answer is computed after the wait but from the request passed at opening, so changes
        // made to the library meanwhile do not show up in it. Without a function the edit counts
        // as dismissed.
        co_return editAnswer ? editAnswer(request) : std::nullopt;
    }
    // Keeps three outcomes apart: no value for a dismissed dialog, false for a no and true for a
    // yes.
    QCoro::Task<std::optional<bool>> confirmDelete(KvoTeam team) override {
        Q_UNUSED(team);
        ++opened;
        co_await wait();
        co_return std::optional<bool>(deleteAnswer);
    }

private:
    // Suspends only for a positive delay. The clock then has to be advanced by at least that much,
    // or the waiting operation never resumes.
    QCoro::Task<> wait() {
        if (delayMs > 0) {
            co_await m_clock.delay(delayMs);
        }
    }
    KvoClock& m_clock;
};

// Derives the sync id and revision from the name, so cuts are reproducible: "Intro" gets
// "cut-Intro" and "r-Intro". A cut built under a new name therefore also has a new sync id.
KvoSegment cut(const QString& name, double start, double end) {
    KvoSegment::Fields fields;
    fields.name = name;
    fields.start = start;
    fields.end = end;
    fields.syncId = QStringLiteral("cut-") + name;
    fields.revision = QStringLiteral("r-") + name;
    return KvoSegment(fields);
}

KvoMainProgram program(const QString& id, const QString& name, const QString& track, KvoSegmentList cuts,
                       KvoAnchorList anchors) {
    return KvoMainProgram(KvoMainProgram::Fields{id, name, track, std::move(cuts), std::move(anchors)});
}

// The two programs have different anchors, 1000 ms and 2000 ms, so a test can tell whose anchors
// survived. The extra tracks cover both layouts: "Einmarsch" lies in a folder of its own, "Intro"
// directly in the extra folder. No files are created here; tests that need them write them.
KvoTeam teamA() {
    KvoTeam::Fields fields;
    fields.id = QStringLiteral("a");
    fields.name = QStringLiteral("A");
    fields.category = QStringLiteral("Senior");
    fields.club = QStringLiteral("Club");
    fields.musicSetup = QStringLiteral("extended");
    fields.extraTracks = {KvoExtraTrack(QStringLiteral("e1"), QStringLiteral("Einmarsch"),
                                        QStringLiteral("teams/A/extra/Einmarsch/a.mp3")),
                          KvoExtraTrack(QStringLiteral("e2"), QStringLiteral("Intro"),
                                        QStringLiteral("teams/A/extra/intro.mp3"))};
    return KvoTeam(fields).withMainPrograms(
        {program(QStringLiteral("p1"), QStringLiteral("Garde"), QStringLiteral("teams/A/main/garde.mp3"),
                 {cut(QStringLiteral("Intro"), 0, 10)}, {1000ms}),
         program(QStringLiteral("p2"), QStringLiteral("Show"), QStringLiteral("teams/A/main/show.mp3"),
                 {cut(QStringLiteral("Hebung"), 5, 20)}, {2000ms})});
}

// Sets nothing but id and name, for tests where only the position or the number of teams matters.
KvoTeam teamNamed(const QString& id, const QString& name) {
    KvoTeam::Fields fields;
    fields.id = id;
    fields.name = name;
    return KvoTeam(fields);
}

// The edit dialog's answer when nothing is changed.
KvoTeamEditResult unchangedResult(const KvoTeam& team) {
    // The initializer is positional: name, category, club, music setup, then the two lists that
    // the loops fill. The create result takes club before category, so the two must not be filled
    // alike.
    KvoTeamEditResult result{team.name(), team.category(), team.club(), team.musicSetup(), {}, {}};
    for (const KvoExtraTrack& track : team.extraTracks()) {
        // No picked path is given, which stands for keeping the track as it is.
        result.extraTracks.append(KvoExtraTrackDraft{track.id(), track.name(), track.track()});
    }
    for (const KvoMainProgram& p : team.resolvedMainPrograms()) {
        // The draft gets the cuts but no anchors, so an edit can keep anchors only by taking them
        // from the team itself.
        result.mainPrograms.append(KvoMainProgramDraft{p.id(), p.name(), p.track(), p.segments()});
    }
    return result;
}

// Returns a copy, or nothing when no program has the id. Looking up by id keeps the checks
// independent of the program order.
std::optional<KvoMainProgram> programById(const KvoTeam& team, const QString& id) {
    for (const KvoMainProgram& p : team.resolvedMainPrograms()) {
        if (p.id() == id) {
            return p;
        }
    }
    return std::nullopt;
}

// Parallel lists: the payload at an index belongs to the type at the same index, in queue order.
struct Events {
    QStringList types;
    QList<KvoJson> payloads;
};

struct TeamOpsFixture {
    KvoTestPage t;
    // Declared after the page because it takes a reference to the page's clock. Members are
    // destroyed in reverse order, so the dialogs go before the clock they refer to.
    FakeTeamDialogs dialogs{t.clock};
    // What the operations queued for Pellar.
    Events events() const {
        // Builds a fresh snapshot on each call and leaves the queue as it is, so a test may call
        // this twice, once for the types and once for the payloads.
        Events queued;
        for (const KvoPellarQueued& event : kvoPellarQueued(*t.page)) {
            queued.types << event.type;
            queued.payloads << event.payload;
        }
        return queued;
    }

    // The dialogs are set before any operation can ask for them, and one peer is known from the
    // start, so the checks for queued events run with a peer present.
    TeamOpsFixture() {
        t.page->setTeamDialogs(&dialogs);
        t.page->_pellar->_pellarPeers.insert(QStringLiteral("http://127.0.0.2:8000"));
    }
    KorvantoDesktopPageState& page() { return *t.page; }
    // Creates a real file under the test root, with its own name as content, and returns its
    // absolute path, as a dialog would deliver a file the user picked.
    QString picked(const QString& name) {
        const QString path = t.root.path() + QStringLiteral("/picked/") + name;
        kvoWriteFileBytes(path, name.toUtf8());
        return path;
    }
    // Turns a stored track reference into a path on disk. References are relative to the library
    // root, so "teams/A/main/garde.mp3" is looked up below that root.
    QString libraryFile(const QString& reference) {
        return page().teamLibrary().localLibraryRoot() + QLatin1Char('/') + reference;
    }
};

} // namespace

TEST(DesktopPageTeamOperations, CreateEditAndDeleteWaitWhileMainCountOrTrainingTrackPlays) {
    // Each row names one playback flag by pointer to member, so the loop can set exactly that flag
    // on a fresh page. The first three must block the dialogs, while a playing extra track must
    // not.
    const struct {
        const char* what;
        bool KvoHostPlaybackState::*flag;
        bool refused;
    } cases[] = {
        {"main", &KvoHostPlaybackState::_mainPlaying, true},
        {"count track", &KvoHostPlaybackState::_isCzPlaying, true},
        {"training", &KvoHostPlaybackState::_specialPlaying, true},
        {"extra track", &KvoHostPlaybackState::_extraTrackPlaying, false},
    };
    for (const auto& c : cases) {
        TeamOpsFixture f;
        f.page().teamLibrary().setTeams({teamA(), teamNamed(QStringLiteral("b"), QStringLiteral("B"))});
        f.page().hostPlayback().state().*(c.flag) = true;
        // Moves the clock on after the setup, so an interaction time taken while the page was
        // built would not match the check below.
        f.t.clock.advance(10);
        QCoro::waitFor(f.page().teamLibrary().createTeamFromCoaches());
        QCoro::waitFor(f.page().teamLibrary().editTeamCategory(teamA()));
        QCoro::waitFor(f.page().teamLibrary().deleteTeamFromCoaches(teamA()));
        // A refused operation must not even open its dialog. Otherwise each of the three opens
        // one, and as no answers are set both teams are still there for the reordering below.
        EXPECT_EQ(f.dialogs.opened, c.refused ? 0 : 3) << c.what;
        EXPECT_EQ(f.page()._lastHostInteraction, f.t.clock.nowMicros()) << c.what << ": still an interaction";
        f.page().teamLibrary().reorderTeams(0, 1);
        EXPECT_EQ(f.page().teamLibrary().teams().first().id(), QStringLiteral("b"))
            << c.what << ": reordering is never refused";
    }
}

TEST(DesktopPageTeamOperations, CreateCopiesTheTracksAppendsTheTeamAndMakesItCurrent) {
    TeamOpsFixture f;
    // A team that is already current lets the test see both that the new one is appended behind it
    // and that the selection moves.
    f.page().teamLibrary().setTeams({teamNamed(QStringLiteral("b"), QStringLiteral("B"))});
    f.page().teamLibrary().setCurrentId(QStringLiteral("b"));
    // The three drafts cover a blank name with a file, a name without a file, and a name with
    // spaces around it. Only the first and the last have a picked file, so two tracks are
    // expected.
    f.dialogs.createAnswer = KvoTeamCreateResult{
        QStringLiteral("Neu"),
        QStringLiteral("Club"),
        QStringLiteral("Junior"),
        QStringLiteral("compact"),
        {KvoExtraTrackDraft{
             QStringLiteral("x1"), QStringLiteral("  "), QString(), f.picked(QStringLiteral("in.mp3")), {}},
         KvoExtraTrackDraft{
             QStringLiteral("x2"), QStringLiteral("Nichts gewählt"), QString(), std::nullopt, {}},
         KvoExtraTrackDraft{QStringLiteral("x3"),
                            QStringLiteral(" Auszug "),
                            QString(),
                            f.picked(QStringLiteral("out.mp3")),
                            {}}},
        f.picked(QStringLiteral("song.mp3"))};

    QCoro::waitFor(f.page().teamLibrary().createTeamFromCoaches());

    ASSERT_EQ(f.page().teamLibrary().teams().size(), 2);
    const KvoTeam team = f.page().teamLibrary().teams().last();
    // The id starts with the clock's milliseconds in base 36. The clock stands still during the
    // call, so the test can compute the same id afterwards.
    EXPECT_EQ(team.id(), kvoBase36(static_cast<std::int64_t>(f.t.clock.nowMillis())) + QStringLiteral("7"));
    EXPECT_EQ(f.page().teamLibrary().currentId(), team.id());
    // The selection is also noted as pending together with its time, besides being made current.
    EXPECT_EQ(f.page().teamLibrary().pendingTeamSelectionId(), team.id());
    EXPECT_EQ(f.page().teamLibrary().pendingTeamSelectionAt(), f.t.clock.nowMicros());
    EXPECT_EQ(team.name(), QStringLiteral("Neu"));
    EXPECT_EQ(team.category(), QStringLiteral("Junior"));
    // The song of a new team goes directly into the main folder. A program's song replaced in an
    // edit goes into a subfolder named after the program.
    EXPECT_EQ(team.track(), QStringLiteral("teams/Neu/main/song.mp3"));
    EXPECT_TRUE(QFileInfo(f.libraryFile(team.track())).isFile());
    ASSERT_EQ(team.extraTracks().size(), 2) << "kept in a compact setup too; the unpicked draft is dropped";
    EXPECT_EQ(team.extraTracks().at(0).name(), QString()) << "a blank name stays empty";
    // A blank name cannot name a folder, so "team" is used for the path while the stored name
    // stays empty.
    EXPECT_EQ(team.extraTracks().at(0).track(), QStringLiteral("teams/Neu/extra/team/in.mp3"));
    EXPECT_EQ(team.extraTracks().at(1).name(), QStringLiteral("Auszug"));
    // The name is trimmed before it is used: " Auszug " gives both the track name and the folder
    // "Auszug".
    EXPECT_EQ(team.extraTracks().at(1).track(), QStringLiteral("teams/Neu/extra/Auszug/out.mp3"));
    // A new team starts with one unnamed cut, which already has a sync id.
    ASSERT_EQ(team.segments().size(), 1);
    EXPECT_EQ(team.segments().first().name(), QString());
    EXPECT_FALSE(team.segments().first().syncId().isEmpty());
    EXPECT_EQ(team.volMain(), 100);
    EXPECT_EQ(team.volCz(), 100);
    // Creating does not stamp a modification time, whereas an edit that changes something does.
    EXPECT_FALSE(team.teamModified().has_value());
    EXPECT_EQ(f.events().types, QStringList{QStringLiteral("team.upsert")});
    EXPECT_EQ(f.events().payloads.first()["team"]["id"], kvoToUtf8(team.id()));
    EXPECT_TRUE(kvoReadFileBytes(f.t.stateFile()).contains(team.id().toUtf8())) << "saved";
}

TEST(DesktopPageTeamOperations, DismissedCreateOrFailedCopyChangesNothing) {
    TeamOpsFixture f;
    // No answer is set yet, so this is the dismissed dialog. The count of 1 shows that it was
    // opened and not refused.
    QCoro::waitFor(f.page().teamLibrary().createTeamFromCoaches());
    EXPECT_EQ(f.dialogs.opened, 1);
    EXPECT_TRUE(f.page().teamLibrary().teams().isEmpty());

    // The picked path points to a file that does not exist, so the copy fails after the dialog has
    // answered.
    f.dialogs.createAnswer =
        KvoTeamCreateResult{QStringLiteral("X"),       {}, {},
                            QStringLiteral("compact"), {}, f.t.root.path() + QStringLiteral("/vanished.mp3")};
    bool finished = false;
    // The failure must reach the caller, and the team must not have been added by then. The
    // finished flag shows separately that the task came to its end instead of hanging.
    EXPECT_TRUE(kvoTaskFailure(f.page().teamLibrary().createTeamFromCoaches(), &finished).has_value());
    EXPECT_TRUE(finished);
    EXPECT_TRUE(f.page().teamLibrary().teams().isEmpty());
    EXPECT_TRUE(f.events().types.isEmpty());
    // The state file is absent because neither attempt saved. A single save would have created it.
    EXPECT_FALSE(QFileInfo::exists(f.t.stateFile()));
}

TEST(DesktopPageTeamOperations, CreateIsRefusedAtTheTeamCapAndLeavesNothingBehind) {
    // The library is full when the dialog opens, or becomes full while it is open (a package, a
    // remote): either way no file is copied, no team added, nothing saved or sent.
    for (const bool fullAtOpen : {true, false}) {
        SCOPED_TRACE(fullAtOpen ? "full when the dialog opens" : "full while the dialog is open");
        TeamOpsFixture f;
        KvoTeamList teams;
        for (int i = 0; i < 300; ++i) {
            teams.append(teamNamed(QStringLiteral("t%1").arg(i), QStringLiteral("T%1").arg(i)));
        }
        // Dropping the first team leaves 299, so there is still room for one more when the dialog
        // opens.
        f.page().teamLibrary().setTeams(fullAtOpen ? teams : teams.mid(1));
        f.dialogs.delayMs = 1000;
        f.dialogs.createAnswer = KvoTeamCreateResult{QStringLiteral("Neu"),
                                                     QStringLiteral("Club"),
                                                     QStringLiteral("Junior"),
                                                     QStringLiteral("extended"),
                                                     {KvoExtraTrackDraft{QStringLiteral("x1"),
                                                                         QStringLiteral("Einmarsch"),
                                                                         QString(),
                                                                         f.picked(QStringLiteral("in.mp3")),
                                                                         {}}},
                                                     f.picked(QStringLiteral("song.mp3"))};

        std::optional<std::string> failure;
        bool finished = false;
        // The wrapper stores an exception in failure instead of letting it escape. The call runs
        // up to the dialog's delay and returns there, so the lines below act while the dialog is
        // open.
        QCoro::Task<> creating =
            kvo_detail::awaitCatching(f.page().teamLibrary().createTeamFromCoaches(), &failure, &finished);
        EXPECT_EQ(f.dialogs.lastCreateTeamCount, fullAtOpen ? 300 : 299) << "the dialog knows the count";
        // Brings the library to 300 in both runs. In the second run the count passed at opening is
        // now out of date, so the limit has to be checked again after the answer.
        f.page().teamLibrary().setTeams(teams);
        // Must come before the wait, since the dialog's delay ends only when the test clock moves.
        f.t.clock.advance(1000);
        QCoro::waitFor(creating);

        ASSERT_TRUE(finished);
        ASSERT_TRUE(failure.has_value());
        // The message counts the team that would have been added: 300 existing plus 1 is 301.
        EXPECT_NE(
            failure->find("Team nicht angelegt: die Bibliothek hätte zu viele Teams (301, höchstens 300)"),
            std::string::npos)
            << *failure;
        EXPECT_EQ(f.page().teamLibrary().teams().size(), 300);
        // The picked files lie outside this folder, so its absence shows that the limit is checked
        // before the first copy.
        EXPECT_FALSE(QFileInfo::exists(f.page().teamLibrary().localLibraryRoot() + QStringLiteral("/teams")))
            << "no track was copied";
        EXPECT_TRUE(f.events().types.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(f.t.stateFile()));
    }
}

// An accepted dialog whose values all equal the team's must act like no edit: no save, no event
// and no modification time.
TEST(DesktopPageTeamOperations, UnchangedEditSavesNothing) {
    TeamOpsFixture f;
    f.page().teamLibrary().setTeams({teamA()});
    // The edit hands the host address on to the dialog, which is checked through the recorded
    // request.
    f.page().hostServer().setHostUrl(QStringLiteral("http://127.0.0.1:8000/"));
    f.dialogs.editAnswer = [](const KvoTeamEditRequest& request) { return unchangedResult(request.team); };

    QCoro::waitFor(f.page().teamLibrary().editTeamCategory(teamA()));

    EXPECT_EQ(f.dialogs.opened, 1);
    EXPECT_EQ(f.dialogs.lastEditRequest->hostUrl, QStringLiteral("http://127.0.0.1:8000/"));
    EXPECT_FALSE(QFileInfo::exists(f.t.stateFile()));
    EXPECT_TRUE(f.events().types.isEmpty());
    EXPECT_FALSE(f.page().teamLibrary().teams().first().teamModified().has_value());
    // The draft carried no anchors, so finding them here shows that they came from the team.
    EXPECT_EQ(programById(f.page().teamLibrary().teams().first(), QStringLiteral("p2"))->eightCountAnchors(),
              KvoAnchorList{2000ms});
}

TEST(DesktopPageTeamOperations, EditAppliesBasicsTracksAndProgramsAndDropsOnlyTheReplacedProgramsAnchors) {
    TeamOpsFixture f;
    f.page().teamLibrary().setTeams({teamA()});
    f.page().teamLibrary().setCurrentId(QStringLiteral("a"));
    // Both files are created before the answer function, which captures their paths by reference
    // and runs during the wait below.
    const QString newShow = f.picked(QStringLiteral("show2.mp3"));
    const QString newExtra = f.picked(QStringLiteral("finale.mp3"));
    f.dialogs.editAnswer = [&](const KvoTeamEditRequest& request) {
        KvoTeamEditResult result = unchangedResult(request.team);
        result.name = QStringLiteral("A2");
        result.club = QStringLiteral("Neuer Club");
        result.extraTracks[0].name = QStringLiteral("  "); // cleared: removed
        result.extraTracks.append(
            KvoExtraTrackDraft{QStringLiteral("e3"), QStringLiteral("Finale"), QString(), newExtra, {}});
        // An empty track together with a picked path means replacing the song. The program keeps
        // its id, name and cuts.
        result.mainPrograms[1].track.clear();
        result.mainPrograms[1].pickedPath = newShow;
        return std::optional<KvoTeamEditResult>(result);
    };

    // On stage the changed edit ends with a new preparation of the show track (the active
    // program's track is unchanged, so the replacement itself prepares nothing).
    f.page()._brimlo->_competitionMode = true;
    // Read before the edit, so the check can demand exactly one new preparation, neither none nor
    // two.
    const int generation = f.page()._brimlo->_competitionPrepareGeneration;
    QCoro::waitFor(f.page().teamLibrary().editTeamCategory(teamA()));
    EXPECT_EQ(f.page()._brimlo->_competitionPrepareGeneration, generation + 1);

    const KvoTeam team = f.page().teamLibrary().teams().first();
    EXPECT_EQ(team.name(), QStringLiteral("A2"));
    EXPECT_EQ(team.club(), QStringLiteral("Neuer Club"));
    EXPECT_EQ(team.teamModified(), f.t.clock.nowSeconds());
    // Two tracks before, minus the cleared "e1", plus the new "e3", leaves two, with the new one
    // last.
    ASSERT_EQ(team.extraTracks().size(), 2);
    EXPECT_EQ(team.extraTracks().at(0).id(), QStringLiteral("e2"));
    // New files go into a folder named after the new team name, "A2", so the rename takes effect
    // before the copies are placed.
    EXPECT_EQ(team.extraTracks().at(1).track(), QStringLiteral("teams/A2/extra/Finale/finale.mp3"));
    const auto garde = programById(team, QStringLiteral("p1"));
    const auto show = programById(team, QStringLiteral("p2"));
    ASSERT_TRUE(garde && show);
    EXPECT_EQ(garde->eightCountAnchors(), KvoAnchorList{1000ms});
    EXPECT_EQ(show->track(), QStringLiteral("teams/A2/main/Show/show2.mp3"));
    // Anchors mark times in a particular recording, so they go when the song is replaced. The cuts
    // stay, and the untouched program keeps its 1000 ms anchor.
    EXPECT_TRUE(show->eightCountAnchors().isEmpty());
    EXPECT_EQ(show->segments().first().name(), QStringLiteral("Hebung"));
    EXPECT_EQ(f.events().types, QStringList{QStringLiteral("team.upsert")});
    EXPECT_TRUE(kvoReadFileBytes(f.t.stateFile()).contains("Neuer Club"));
}

// The answer is based on the team as it was at opening, while the library has moved on. Only what
// the user changed in the dialog, here the category, may be written; all else must come from the
// current team.
TEST(DesktopPageTeamOperations, EditKeepsCutsAnchorsAndTracksChangedWhileTheDialogWasOpen) {
    TeamOpsFixture f;
    f.page().teamLibrary().setTeams({teamA()});
    f.page().teamLibrary().setCurrentId(QStringLiteral("a"));
    f.dialogs.delayMs = 1000;
    f.dialogs.editAnswer = [](const KvoTeamEditRequest& request) {
        KvoTeamEditResult result = unchangedResult(request.team);
        result.category = QStringLiteral("Peewee");
        return std::optional<KvoTeamEditResult>(result);
    };

    // Returns while the dialog is waiting, with the request already taken. What is changed from
    // here on is unknown to the answer.
    auto edit = f.page().teamLibrary().editTeamCategory(teamA());
    // Meanwhile a remote renames a cut of the active program, and a peer's song version replaces
    // the second program's track and a new anchor is marked on it.
    KvoTeam changed = f.page().teamLibrary().teams().first();
    KvoTeam::Changes cutEdit;
    // Setting cuts on the team changes those of its active program, which is why the new name is
    // later read through the team.
    cutEdit.segments = KvoSegmentList{cut(QStringLiteral("Intro neu"), 1, 11)};
    changed = changed.copyWith(cutEdit);
    // Taken after the cut edit, so the list already holds the renamed cut. A list taken earlier
    // would put the old cut back when it is written to the team.
    KvoMainProgramList programs = changed.resolvedMainPrograms();
    programs[1] = program(QStringLiteral("p2"), QStringLiteral("Show"),
                          QStringLiteral("teams/A/main/show-v2.mp3"), programs[1].segments(), {3000ms});
    f.page().teamLibrary().replaceCurrentTeam(changed.withMainPrograms(programs));
    f.t.clock.advance(1000);
    QCoro::waitFor(edit);

    const KvoTeam team = f.page().teamLibrary().teams().first();
    EXPECT_EQ(team.category(), QStringLiteral("Peewee"));
    EXPECT_EQ(team.segments().first().name(), QStringLiteral("Intro neu"));
    EXPECT_EQ(programById(team, QStringLiteral("p1"))->eightCountAnchors(), KvoAnchorList{1000ms});
    // The answer still names the old "show.mp3" with its unchanged draft. Writing it back would
    // undo the peer's song version and lose the 3000 ms anchor.
    EXPECT_EQ(programById(team, QStringLiteral("p2"))->track(), QStringLiteral("teams/A/main/show-v2.mp3"));
    EXPECT_EQ(programById(team, QStringLiteral("p2"))->eightCountAnchors(), KvoAnchorList{3000ms});
}

TEST(DesktopPageTeamOperations, EditWithoutAUsableProgramKeepsTheFirstProgramAlone) {
    TeamOpsFixture f;
    f.page().teamLibrary().setTeams({teamA()});
    f.dialogs.editAnswer = [](const KvoTeamEditRequest& request) {
        KvoTeamEditResult result = unchangedResult(request.team);
        // The single draft has neither a track nor a picked file, so no usable program is left.
        // The team must not end up without one: the first existing program stays with its anchors
        // and the second goes.
        result.mainPrograms = {KvoMainProgramDraft{QStringLiteral("p9"), QStringLiteral("Ohne Lied")}};
        return std::optional<KvoTeamEditResult>(result);
    };
    QCoro::waitFor(f.page().teamLibrary().editTeamCategory(teamA()));
    const KvoMainProgramList programs = f.page().teamLibrary().teams().first().resolvedMainPrograms();
    ASSERT_EQ(programs.size(), 1);
    EXPECT_EQ(programs.first().id(), QStringLiteral("p1"));
    EXPECT_EQ(programs.first().eightCountAnchors(), KvoAnchorList{1000ms});
}

TEST(DesktopPageTeamOperations, AnExtraTrackRemovedInTheEditDoesNotComeBackThroughTheRecovery) {
    TeamOpsFixture f;
    KorvantoDesktopPageState& page = f.page();
    // The files have to exist on disk, because both setting a track aside and the recovery work on
    // the folder contents.
    kvoWriteFileBytes(f.libraryFile(QStringLiteral("teams/A/extra/Einmarsch/a.mp3")), "a");
    kvoWriteFileBytes(f.libraryFile(QStringLiteral("teams/A/extra/intro.mp3")), "i");
    // Another team in the same folder still plays this loose file.
    kvoWriteFileBytes(f.libraryFile(QStringLiteral("teams/A/extra/shared.mp3")), "s");
    KvoTeam::Fields otherFields;
    otherFields.id = QStringLiteral("o");
    otherFields.name = QStringLiteral("Other");
    otherFields.extraTracks = {KvoExtraTrack(QStringLiteral("s"), QStringLiteral("Shared"),
                                             QStringLiteral("teams/A/extra/shared.mp3"))};
    KvoTeam::Changes addShared;
    KvoExtraTrackList extras = teamA().extraTracks();
    // Same file as the other team's track but under a separate id, so removing it here must not
    // take the file away from that team.
    extras.append(KvoExtraTrack(QStringLiteral("e3"), QStringLiteral("Shared"),
                                QStringLiteral("teams/A/extra/shared.mp3")));
    addShared.extraTracks = extras;
    page.teamLibrary().setTeams({teamA().copyWith(addShared), KvoTeam(otherFields)});
    f.dialogs.editAnswer = [](const KvoTeamEditRequest& request) {
        KvoTeamEditResult result = unchangedResult(request.team);
        // The list holds Einmarsch, Intro and Shared in this order, so index 1 keeps Intro. All
        // three files already belong to tracks, so the recovery at opening adds none.
        result.extraTracks = {result.extraTracks.at(1)}; // Einmarsch and Shared removed
        return std::optional<KvoTeamEditResult>(result);
    };

    QCoro::waitFor(page.teamLibrary().editTeamCategory(page.teamLibrary().teams().first()));

    // The whole folder is moved from "extra" to "extra_removed", which the recovery does not
    // search. Left in place, the track would come back at the next recovery.
    EXPECT_FALSE(QFileInfo::exists(f.libraryFile(QStringLiteral("teams/A/extra/Einmarsch"))));
    EXPECT_EQ(kvoReadFileBytes(f.libraryFile(QStringLiteral("teams/A/extra_removed/Einmarsch/a.mp3"))),
              QByteArray("a"))
        << "set aside, not deleted";
    EXPECT_TRUE(QFileInfo::exists(f.libraryFile(QStringLiteral("teams/A/extra/shared.mp3"))))
        << "still used by another team";
    EXPECT_TRUE(
        page._logs.join(QLatin1Char('\n')).contains(QStringLiteral("Entferntes Zusatzlied abgelegt: ")));

    page.teamLibrary().setTeams(
        {page.teamLibrary().teams().first()}); // the other team is gone: only the shared file could return
    QCoro::waitFor(page.teamLibrary().recoverMissingExtraTracksFromLibrary(QStringLiteral("a")));
    QStringList names;
    for (const KvoExtraTrack& track : page.teamLibrary().teams().first().extraTracks()) {
        names << track.name();
    }
    // A loose file gets its name from the file, hence "shared" in lower case instead of the former
    // "Shared". Intro appears once because its file already belongs to a track.
    EXPECT_EQ(names, (QStringList{"Intro", "shared"})) << "Einmarsch stays removed";
}

TEST(DesktopPageTeamOperations, DeleteNeedsAYesAndMovesTheCurrentTeam) {
    TeamOpsFixture f;
    KorvantoDesktopPageState& page = f.page();
    page.teamLibrary().setTeams({teamA(), teamNamed(QStringLiteral("b"), QStringLiteral("B"))});
    page.teamLibrary().setCurrentId(QStringLiteral("a"));
    // A song on disk, to show further down that deleting a team leaves its files alone.
    kvoWriteFileBytes(f.libraryFile(QStringLiteral("teams/A/main/garde.mp3")), "g");

    // Neither a dismissed dialog nor an explicit no may delete. Only true counts as consent.
    for (const std::optional<bool> answer : {std::optional<bool>(), std::optional<bool>(false)}) {
        f.dialogs.deleteAnswer = answer;
        QCoro::waitFor(page.teamLibrary().deleteTeamFromCoaches(teamA()));
        EXPECT_EQ(page.teamLibrary().teams().size(), 2);
    }
    f.dialogs.deleteAnswer = true;
    QCoro::waitFor(page.teamLibrary().deleteTeamFromCoaches(teamA()));
    ASSERT_EQ(page.teamLibrary().teams().size(), 1);
    // The deleted team was current, so the selection passes to the one that remains.
    EXPECT_EQ(page.teamLibrary().currentId(), QStringLiteral("b"));
    EXPECT_TRUE(QFileInfo::exists(f.libraryFile(QStringLiteral("teams/A/main/garde.mp3"))));
    EXPECT_TRUE(f.events().types.isEmpty()) << "peers never delete teams";
    // Only the deleted team has this category, so the text must be gone from the saved state.
    EXPECT_FALSE(kvoReadFileBytes(f.t.stateFile()).contains("\"Senior\""));

    // The yes is still set. Deleting the last team leaves no selection, rather than the id of a
    // team that is gone.
    QCoro::waitFor(page.teamLibrary().deleteTeamFromCoaches(page.teamLibrary().teams().first()));
    EXPECT_TRUE(page.teamLibrary().teams().isEmpty());
    EXPECT_FALSE(page.teamLibrary().currentId().has_value());
}

TEST(DesktopPageTeamOperations, ReorderMovesToTheFinalIndexQueuesTheOrderAndSaves) {
    // The target is the index the team has after the move: 0 to 2 turns "abc" into "bca", not
    // "bac". A move to the same place, a target of 3 in a list of three and a source of -1 leave
    // the order alone.
    const struct {
        int from;
        int to;
        const char* order;
    } cases[] = {
        {0, 2, "bca"}, {2, 0, "cab"}, {1, 1, "abc"}, {0, 3, "abc"}, {-1, 0, "abc"},
    };
    for (const auto& c : cases) {
        TeamOpsFixture f;
        f.page().teamLibrary().setTeams({teamNamed("a", "A"), teamNamed("b", "B"), teamNamed("c", "C")});
        f.page().teamLibrary().reorderTeams(c.from, c.to);
        QString order;
        for (const KvoTeam& team : std::as_const(f.page().teamLibrary().teams())) {
            order += team.id();
            // The order is not part of a team, so moving one must not mark it as modified.
            EXPECT_FALSE(team.teamModified().has_value());
        }
        EXPECT_EQ(order, QString::fromLatin1(c.order)) << c.from << "->" << c.to;
        // Decides which side effects to expect: a call that changes nothing must neither queue an
        // event nor request a save.
        const bool moved = order != QStringLiteral("abc");
        EXPECT_EQ(f.events().types, moved ? QStringList{QStringLiteral("teams.reorder")} : QStringList());
        ASSERT_TRUE(kvoSettleLocalSaves(*f.t.page)); // a requested save is written after this turn
        EXPECT_EQ(QFileInfo::exists(f.t.stateFile()), moved);
        if (moved) {
            // The event carries the complete new order as ids, such as b, c, a for the first case,
            // not just the move.
            KvoJson expected = KvoJson::array();
            for (const QChar id : order) {
                expected.push_back(kvoToUtf8(QString(id)));
            }
            EXPECT_EQ(f.events().payloads.first()["order"], expected);
        }
    }
}

TEST(DesktopPageTeamOperations, ReorderModeNeedsTwoTeams) {
    TeamOpsFixture f;
    f.page().teamLibrary().setTeams({teamNamed("a", "A")});
    // With a single team there is nothing to reorder, so the toggle has no effect. After a second
    // team is added, the same call switches the mode on and the next one off again.
    f.page().teamLibrary().toggleTeamReorderMode();
    EXPECT_FALSE(f.page().teamLibrary().teamReorderMode());
    f.page().teamLibrary().editTeams().append(teamNamed("b", "B"));
    f.page().teamLibrary().toggleTeamReorderMode();
    EXPECT_TRUE(f.page().teamLibrary().teamReorderMode());
    f.page().teamLibrary().toggleTeamReorderMode();
    EXPECT_FALSE(f.page().teamLibrary().teamReorderMode());
}

TEST(DesktopPageTeamOperations, ReplacingTheCurrentTeamsTrackDropsWhatWasLoadedForIt) {
    TeamOpsFixture f;
    KorvantoDesktopPageState& page = f.page();
    page.teamLibrary().setTeams({teamA(), teamNamed(QStringLiteral("b"), QStringLiteral("B"))});
    page.teamLibrary().setCurrentId(QStringLiteral("a"));
    // Fills by hand everything that may be held for the old track: the loaded path, the decoded
    // audio, a resolved file and the ready mark. The checks below can then see each of them being
    // dropped.
    page.hostPlayback().state()._loadedMainPath = QStringLiteral("/x/garde.mp3");
    kvoPlaybackProbe(page)._mainTrackMemory.insertOrAssign(
        QStringLiteral("/x/garde.mp3"), KvoMainTrackMemoryEntry{std::make_shared<KvoPcm>(), 3});
    page.teamLibrary().rememberResolvedFile(QStringLiteral("r"), std::nullopt);
    page._brimlo->_competitionReadyTeamId = QStringLiteral("a");

    KvoTeam::Changes rename;
    rename.name = QStringLiteral("B2");
    // The team to replace is found by its id, not by the selection: "b" is replaced here although
    // "a" is current. It still gets a modification time.
    page.teamLibrary().replaceCurrentTeam(page.teamLibrary().teams().at(1).copyWith(rename));
    EXPECT_TRUE(page.hostPlayback().state()._loadedMainPath.has_value()) << "another team: nothing dropped";
    EXPECT_EQ(page.teamLibrary().teams().at(1).teamModified(), f.t.clock.nowSeconds());

    const int generation = page._brimlo->_competitionPrepareGeneration;
    KvoTeam::Changes track;
    track.track = QStringLiteral("teams/A/main/neu.mp3");
    // A different track on the current team makes all loaded data stale, so it is dropped at once.
    page.teamLibrary().replaceCurrentTeam(page.teamLibrary().teams().first().copyWith(track));
    EXPECT_EQ(page._brimlo->_competitionPrepareGeneration, generation) << "off stage nothing is prepared";
    EXPECT_FALSE(page.hostPlayback().state()._loadedMainPath.has_value());
    EXPECT_TRUE(kvoPlaybackProbe(page)._mainTrackMemory.isEmpty());
    EXPECT_TRUE(page.teamLibrary().resolvedFiles().isEmpty());
    EXPECT_FALSE(page._brimlo->_competitionReadyTeamId.has_value());
    EXPECT_TRUE(f.events().types.isEmpty()) << "callers queue the events";
    ASSERT_TRUE(kvoSettleLocalSaves(*f.t.page)); // a requested save is written after this turn
    EXPECT_TRUE(kvoReadFileBytes(f.t.stateFile()).contains("teams/A/main/neu.mp3"));

    // On stage the show track is prepared again at once.
    page._brimlo->_competitionMode = true;
    // Set again because the replacement before cleared it. Otherwise the last check would hold
    // without anything happening.
    page._brimlo->_competitionReadyTeamId = QStringLiteral("a");
    track.track = QStringLiteral("teams/A/main/noch-neuer.mp3");
    page.teamLibrary().replaceCurrentTeam(page.teamLibrary().teams().first().copyWith(track));
    // Compared with the number read before the first replacement, which still applies because that
    // one prepared nothing.
    EXPECT_EQ(page._brimlo->_competitionPrepareGeneration, generation + 1);
    EXPECT_FALSE(page._brimlo->_competitionReadyTeamId.has_value());
}

// Before the dialog opens, the library folder is searched for extra tracks the team does not list.
// No answer is set, so the edit is dismissed and the test looks at the recorded request alone.
TEST(DesktopPageTeamOperations, EditOpensOnTheTeamWithItsRecoveredExtraTracks) {
    TeamOpsFixture f;
    kvoWriteFileBytes(f.libraryFile(QStringLiteral("teams/A/extra/Jubel/j.mp3")), "j");
    f.page().teamLibrary().setTeams({teamA()});
    QCoro::waitFor(f.page().teamLibrary().editTeamCategory(teamA()));
    ASSERT_TRUE(f.dialogs.lastEditRequest.has_value());
    // Two listed tracks plus the one found on disk make three. The found one is named after its
    // folder "Jubel", not after the file "j.mp3".
    ASSERT_EQ(f.dialogs.lastEditRequest->team.extraTracks().size(), 3);
    EXPECT_EQ(f.dialogs.lastEditRequest->team.extraTracks().last().name(), QStringLiteral("Jubel"));
}
