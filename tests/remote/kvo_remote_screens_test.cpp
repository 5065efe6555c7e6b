// The remote page's screen state against a host on 127.0.0.5 with a fake clock: the Brimlo view
// with its enter and exit holds, the screen model's narrow notifications over a stream of polls,
// the portrait panel and the stored extra-track section.
#include "kvo_fake_clock.h"
#include "kvo_remote_test_host.h"
#include "kvo_task_wait.h"

#include "model/kvo_extra_tracks_display_preferences.h"
#include "remote/kvo_remote_command_dialogs.h"
#include "remote/kvo_remote_identity.h"
#include "remote/kvo_remote_name_dialogs.h"
#include "remote/kvo_remote_page_state.h"
#include "remote/kvo_remote_screen_model.h"
#include "stage/kvo_competition_sheets.h"
#include "store/kvo_preferences.h"
#include "util/kvo_http_client.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The baseline each test starts from: team A is current and has one cut, B has none. It names no
// master remote and sets neither competitionMode nor mainPlaying, so a test that needs one of
// these passes it to connect() or changes host.state later.
KvoJson screensHostDocument() {
    return KvoJson{{"server_ts", 1765700000.0},
                   {"teams_ts", 1765700000.5},
                   {"hostName", "Halle"},
                   {"hostPlatform", "windows"},
                   {"teams",
                    {{{"id", "A"},
                      {"name", "Blau"},
                      {"track", "Blau/main.mp3"},
                      {"segments", {{{"name", "c1"}, {"start", 10}, {"end", 80}, {"syncId", "s1"}}}}},
                     {{"id", "B"}, {"name", "Rot"}, {"track", "Rot/main.mp3"}}}},
                   {"currentId", "A"},
                   {"duration", 180},
                   {"currentTime", 4.0}};
}

// Keeps notices for the tests to read. Both questions come back at once without an answer, so no
// command can hang waiting for a dialog.
class ScreensNotices final : public KvoRemoteCommandDialogs {
public:
    QStringList notices;
    void showRemoteNotice(const QString& text) override { notices.append(text); }
    QCoro::Task<std::optional<bool>> confirmRemoteCutDelete() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> chooseRemotePowerAction() override { co_return std::nullopt; }
};

// Answers the team sheet with a fixed choice and records what it was shown.
class ScreensTeamSheet final : public KvoCompetitionSheets {
public:
    // Left unset it stands for a dismissed sheet. Set it before the sheet opens, because
    // chooseTeam answers immediately.
    std::optional<QString> answer;
    // Grows with every opening and is never cleared, so compare it before opening the sheet a
    // second time.
    QStringList shownIds;
    std::optional<QString> shownCurrent;
    QCoro::Task<std::optional<QString>> chooseTeam(QList<KvoTeam> teams, std::optional<QString> currentId) override {
        for (const KvoTeam& team : teams) {
            shownIds.append(team.id());
        }
        shownCurrent = currentId;
        co_return answer;
    }
    QCoro::Task<std::optional<bool>> confirmExit(bool) override { co_return std::nullopt; }
};

// Wires one page state to a test host, with a fake clock and preferences in a temporary directory.
// A test calls connect() first, since pollAfter() and brimlo() use state without a null check.
struct ScreensFixture {
    ScreensFixture() : host(clock, "127.0.0.5") {
        // EXPECT, because gtest's ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(dir.isValid());
        host.state = screensHostDocument();
        // Hooked up before the first request, so that settled() can rely on the socket count from
        // the start.
        kvoCountOpenSockets(http, liveSockets);
    }
    ~ScreensFixture() {
        // state is still null if a test ends before connect(). Otherwise the page is disposed
        // first, and only then are the remaining requests aborted.
        if (state) {
            state->dispose();
        }
        http.abortAll();
    }

    KvoFakeClock clock;
    KvoRemoteTestHost host;
    QTemporaryDir dir;
    KvoPreferences preferences{dir.filePath(QStringLiteral("kvo_preferences.json"))};
    KvoHttpClient http{clock};
    KvoNoRemoteNameDialogs names;
    ScreensNotices notices;
    ScreensTeamSheet sheet;
    int liveSockets = 0;
    // Declared last so that it is destroyed first: it holds pointers to sheet and notices, which
    // must outlive it.
    std::unique_ptr<KvoRemotePageState> state;

    // Puts the changes over the baseline document, attaches the page and returns it connected. The
    // changes are in place before the first poll, so a test can begin in a state such as
    // competitionMode already on.
    KvoRemotePageState& connect(const KvoJson& changes = KvoJson::object()) {
        host.state.update(changes);
        // The id, name and last address are stored before the page state is built, so attach() can
        // reach the host with nothing typed and no name dialog.
        preferences.setString(QString::fromLatin1(kvoRemoteIdKey), QStringLiteral("linux-screens"));
        preferences.setString(QString::fromLatin1(kvoRemoteNameKey), QStringLiteral("Bank 1"));
        preferences.setString(QString::fromLatin1(kvoRemoteLastServerUrlKey), host.base);
        KvoRemotePageDeps deps{clock, http, preferences, names};
        deps.stageSheets = &sheet;
        state = std::make_unique<KvoRemotePageState>(std::move(deps));
        state->setCommandDialogs(&notices);
        state->attach();
        EXPECT_TRUE(settled());
        EXPECT_TRUE(state->connection().connected);
        // Forgets whatever was sent while connecting, so that the tests count only their own
        // commands.
        host.commands.clear();
        return *state;
    }
    bool settled() { return kvoRemoteSettled(state.get(), liveSockets); }
    // Moves the wall time without firing timers, then one poll.
    void pollAfter(std::int64_t ms) {
        // The clock counts microseconds, hence the factor 1000: pollAfter(50) moves it by 50'000.
        clock.setWallMicros(clock.nowMicros() + ms * 1000);
        kvoWait(state->_pollState());
        settled();
    }
    bool brimlo() const { return state->mirror().values.brimloActive; }
};

} // namespace

// Another remote is the master and remote control is off, so the entry is refused locally: a
// notice, and no enter_brimlo. The view opens all the same and is held for 2 s against the host's
// false. The polls fall at 1000, 1900 and 2050 ms, and only the last lies beyond the hold.
TEST(RemoteBrimloView, ARefusedEntryShowsTheViewForTwoSecondsThenTheFirstDocumentClosesIt) {
    ScreensFixture f;
    KvoRemotePageState& state = f.connect(KvoJson{{"masterRemoteId", "tablet-9"}, {"remoteControlAllowed", false}});

    kvoWait(state._openRemoteBrimlo());
    f.settled();
    EXPECT_TRUE(f.brimlo()) << "shown at once";
    EXPECT_EQ(f.host.count("enter_brimlo"), 0) << "refused here";
    ASSERT_EQ(f.notices.notices.size(), 1);
    EXPECT_EQ(f.notices.notices.first(), QStringLiteral("Nur das Master-Remote darf diese Aktion ausführen."));

    f.pollAfter(1000);
    EXPECT_TRUE(f.brimlo()) << "the host's false waits for the enter hold";
    f.pollAfter(900);
    EXPECT_TRUE(f.brimlo());
    f.pollAfter(150);
    EXPECT_FALSE(f.brimlo()) << "the first document after 2 s closes the view";
}

TEST(RemoteBrimloView, TheHostConfirmingTheEntryEndsThePendingEntry) {
    ScreensFixture f;
    KvoRemotePageState& state = f.connect();
    kvoWait(state._openRemoteBrimlo());
    f.settled();
    EXPECT_EQ(f.host.count("enter_brimlo"), 1);
    EXPECT_TRUE(f.brimlo());
    // Set by hand in the document: the pending entry must end because a poll reports the host's
    // Brimlo, not because time ran out, as only 100 ms pass.
    f.host.state["competitionMode"] = true;
    f.pollAfter(100);
    EXPECT_TRUE(f.brimlo());
    EXPECT_FALSE(state.mirror().values.brimloEnterPending);
    // After the hold the host's flag alone counts.
    f.host.state["competitionMode"] = false;
    f.pollAfter(2500);
    EXPECT_FALSE(f.brimlo());
}

// The host's document keeps competitionMode true throughout, as if the exit had not arrived yet.
// The polls fall at 1500, 2900 and 3100 ms after leaving, on both sides of the 3 s hold, so the
// last one brings the view back.
TEST(RemoteBrimloView, LeavingWhileTheHostLagsKeepsThePanelsForThreeSeconds) {
    ScreensFixture f;
    KvoRemotePageState& state = f.connect(KvoJson{{"competitionMode", true}});
    ASSERT_TRUE(f.brimlo()) << "the host's Brimlo shows the view";

    kvoWait(state._exitRemoteBrimlo());
    f.settled();
    EXPECT_FALSE(f.brimlo()) << "hidden at once";
    EXPECT_EQ(f.host.count("exit_brimlo"), 1);
    f.pollAfter(1500);
    EXPECT_FALSE(f.brimlo()) << "the host still reports Brimlo, the exit hold wins";
    f.pollAfter(1400);
    EXPECT_FALSE(f.brimlo());
    f.pollAfter(200);
    EXPECT_TRUE(f.brimlo()) << "after 3 s the host's Brimlo returns";
}

TEST(RemoteBrimloView, LeavingEndsAPendingEntry) {
    ScreensFixture f;
    KvoRemotePageState& state = f.connect();
    kvoWait(state._openRemoteBrimlo());
    kvoWait(state._exitRemoteBrimlo());
    f.settled();
    EXPECT_FALSE(f.brimlo());
    EXPECT_FALSE(state.mirror().values.brimloEnterPending);
    // The deadline must be cleared along with the flag; 0 means that no entry is held.
    EXPECT_EQ(state.mirror().holds.brimloEnterPendingUntil, 0);
    // The order can be checked here because each action is waited for before the next begins,
    // unlike in CallbacksBecomeCommands.
    EXPECT_EQ(f.host.commands, (QStringList{QStringLiteral("enter_brimlo"), QStringLiteral("exit_brimlo")}));
}

TEST(RemoteBrimloView, TheTeamSheetListsTheVisibleTeamsAndSelectsTheChoice) {
    ScreensFixture f;
    KvoRemotePageState& state = f.connect();
    f.sheet.answer = QStringLiteral("B");
    kvoWait(state._openRemoteStageTeams());
    f.settled();
    EXPECT_EQ(f.sheet.shownIds, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(f.sheet.shownCurrent, QStringLiteral("A"));
    // The choice shows in the remote's own mirror as well as going to the host as one select_team.
    EXPECT_EQ(state.mirror().values.currentId, QStringLiteral("B"));
    EXPECT_EQ(f.host.count("select_team"), 1);

    f.sheet.answer.reset();
    f.host.commands.clear();
    kvoWait(state._openRemoteStageTeams());
    f.settled();
    EXPECT_TRUE(f.host.commands.isEmpty()) << "a dismissed sheet changes nothing";
}

TEST(RemoteScreenModel, APollThatMovesOnlyThePositionTouchesNeitherTeamsNorCards) {
    ScreensFixture f;
    KvoRemotePageState& state = f.connect(KvoJson{{"mainPlaying", true}});
    KvoRemoteScreenModel model;
    // Attached before the spies are created, so that signals from the attachment itself are not
    // counted.
    model.setPageState(&state);
    ASSERT_EQ(model.teams().size(), 2);
    ASSERT_TRUE(model.team().isValid());
    QSignalSpy teams(&model, &KvoRemoteScreenModel::teamsChanged);
    QSignalSpy team(&model, &KvoRemoteScreenModel::teamChanged);
    QSignalSpy inputs(&model, &KvoRemoteScreenModel::inputsChanged);
    QSignalSpy positions(&model, &KvoRemoteScreenModel::positionsChanged);

    // Five polls move the position from 4.05 to 4.25 s, in step with the clock's 50 ms. The model
    // gives milliseconds, so it must end at 4250 with one positionsChanged per poll.
    for (int step = 1; step <= 5; ++step) {
        f.host.state["currentTime"] = 4.0 + 0.05 * step;
        f.host.state["server_ts"] = 1765700000.0 + step;
        f.pollAfter(50);
    }
    EXPECT_EQ(positions.size(), 5);
    EXPECT_DOUBLE_EQ(model.playerPositionMs(), 4250);
    EXPECT_EQ(teams.size(), 0);
    EXPECT_EQ(team.size(), 0);
    EXPECT_EQ(inputs.size(), 0);

    // A renamed cut changes the current team (its cards), not the playing flags.
    f.host.state["teams"][0]["segments"][0]["name"] = "Intro";
    f.pollAfter(50);
    // Team A is both the current team and an entry in the list, so the rename raises each of the
    // two signals once.
    EXPECT_EQ(team.size(), 1);
    EXPECT_EQ(teams.size(), 1);
    // A paused host changes the inputs only.
    f.host.state["mainPlaying"] = false;
    f.pollAfter(50);
    // The spies keep counting through the whole test, so a total of 1 also shows that the rename
    // before it raised no inputsChanged.
    EXPECT_EQ(inputs.size(), 1);
    EXPECT_EQ(team.size(), 1);
}

TEST(RemoteScreenModel, PanelAndExtraTrackSection) {
    ScreensFixture f;
    KvoRemotePageState& state = f.connect();
    KvoRemoteScreenModel model;
    model.setPageState(&state);
    EXPECT_EQ(model.panel(), QStringLiteral("player"));
    EXPECT_EQ(model.panelIndex(), 1);
    model.selectPanel(2);
    EXPECT_EQ(state.screen().panel, QStringLiteral("cuts"));
    EXPECT_EQ(model.panelIndex(), 2);
    // An index without a panel falls back to the player instead of leaving the cuts selected.
    model.selectPanel(7);
    EXPECT_EQ(state.screen().panel, QStringLiteral("player"));
    EXPECT_TRUE(f.host.commands.isEmpty()) << "the bottom bar sends nothing";

    EXPECT_TRUE(model.extraTracksExpanded());
    model.setExtraTracksExpanded(false);
    EXPECT_FALSE(model.extraTracksExpanded());
    // Read back from the preferences, not from the model, to show that the setter stores the
    // choice at once.
    EXPECT_FALSE(KvoExtraTracksDisplayPreferences::read(f.preferences));
    model.setExtraTracksExpanded(true);
    EXPECT_TRUE(KvoExtraTracksDisplayPreferences::read(f.preferences));
}

// Six callbacks must give six posts. pauseMain() and pauseStage() both send pause_main, which is
// why it is expected twice. Only the command names are compared, not their arguments such as the
// seek position.
TEST(RemoteScreenModel, CallbacksBecomeCommands) {
    ScreensFixture f;
    KvoRemotePageState& state = f.connect();
    KvoRemoteScreenModel model;
    model.setPageState(&state);
    model.seekMain(83456.7);
    model.pauseMain();
    model.pauseStage();
    model.startCue();
    model.endCue();
    model.playCut(1);
    // Waits until the posts are through; reading the host's list earlier could miss some of them.
    f.settled();
    // The posts run side by side: their order at the host is not fixed.
    QStringList sent = f.host.commands;
    sent.sort();
    EXPECT_EQ(sent, (QStringList{QStringLiteral("cue_main_end"), QStringLiteral("cue_main_start"),
                                 QStringLiteral("pause_main"), QStringLiteral("pause_main"),
                                 QStringLiteral("play_cut"), QStringLiteral("seek_main")}));
}
