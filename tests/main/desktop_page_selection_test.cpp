// Team and program selection on a page whose players play on the null output.
#include "../audio/kvo_playback_page.h"
#include "audio/kvo_host_playback.h"
#include "cut_studio/kvo_cut_capture.h"
#include "kvo_host_playback_probe.h"
#include "server/kvo_host_server.h"
#include "stage/kvo_brimlo_mode.h"
#include "store/kvo_team_library.h"

#include <QSignalSpy>

#include <functional>

namespace {

class DesktopPageSelection : public KvoPlaybackPageTest {
protected:
    void SetUp() override {
        KvoPlaybackPageTest::SetUp();
        addTeams();
    }
    void addTeams() {
        ASSERT_TRUE(writeTrack(QStringLiteral("teams/a/a2.wav"), 6'000));
        ASSERT_TRUE(writeTrack(QStringLiteral("teams/c/c.wav"), 5'000));
        KvoJson programs = KvoJson::object();
        programs["mainPrograms"] =
            KvoJson::array({KvoJson::object({{"id", "a:1"}, {"name", "Eins"}, {"track", "teams/a/a.wav"}}),
                            KvoJson::object({{"id", "a:2"}, {"name", "Zwei"}, {"track", "teams/a/a2.wav"}})});
        programs["activeProgramId"] = "a:1";
        programs["volMain"] = 60;
        setTeams({team("a", "teams/a/a.wav", programs),
                  team("b", "teams/b/b.wav", {{"volMain", 35}, {"volCz", 20}}), team("c", "teams/c/c.wav")},
                 QStringLiteral("a"));
    }
};

TEST_F(DesktopPageSelection, WhatRefusesATeamOrAProgramSelection) {
    struct Row {
        const char* name;
        std::function<void(KorvantoDesktopPageState&)> busy;
        bool teamAccepted, programAccepted;
    };
    const Row rows[] = {
        {"idle", [](auto&) {}, true, true},
        {"main track playing", [](auto& p) { p.hostPlayback().state()._mainPlaying = true; }, false, false},
        {"extra track playing", [](auto& p) { p.hostPlayback().state()._extraTrackPlaying = true; }, true,
         false},
        {"count track playing", [](auto& p) { p.hostPlayback().state()._isCzPlaying = true; }, false, false},
        {"special playing", [](auto& p) { p.hostPlayback().state()._specialPlaying = true; }, false, false},
        {"capture running", [](auto& p) { p._cutCapture->setCaptureStart(0); }, false, false},
    };
    const KvoTeamList teams = page().teamLibrary().teams();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        page().teamLibrary().setTeams(teams);
        page().teamLibrary().setCurrentId(QStringLiteral("a"));
        page().hostPlayback().state()._mainPlaying = page().hostPlayback().state()._extraTrackPlaying =
            page().hostPlayback().state()._isCzPlaying = page().hostPlayback().state()._specialPlaying =
                false;
        page()._cutCapture->setCaptureStart(std::nullopt);
        row.busy(page());

        const int token = page().teamLibrary().selectionToken();
        page().teamLibrary().selectMainProgram(QStringLiteral("a"), QStringLiteral("a:2"));
        EXPECT_EQ(page().teamLibrary().teams().at(0).activeProgramId(), row.programAccepted ? "a:2" : "a:1");
        EXPECT_EQ(page().teamLibrary().teams().at(0).track(),
                  row.programAccepted ? "teams/a/a2.wav" : "teams/a/a.wav");
        const int afterProgram = token + (row.programAccepted ? 1 : 0);
        EXPECT_EQ(page().teamLibrary().selectionToken(), afterProgram);

        page().teamLibrary().selectTeam(QStringLiteral("b"));
        EXPECT_EQ(page().teamLibrary().currentId(), row.teamAccepted ? "b" : "a");
        EXPECT_EQ(page().teamLibrary().selectionToken(), afterProgram + (row.teamAccepted ? 1 : 0));
        if (row.teamAccepted) {
            EXPECT_EQ(page().hostPlayback().state()._volMain, 35);
            EXPECT_EQ(page().hostPlayback().state()._volCz, 20);
            EXPECT_EQ(page().teamLibrary().pendingTeamSelectionId(), "b");
        }
    }
}

TEST_F(DesktopPageSelection, SelectionsThatChangeNothing) {
    const int token = page().teamLibrary().selectionToken();
    page().teamLibrary().selectTeam(QStringLiteral("a"));                                  // already current
    page().teamLibrary().selectTeam(QStringLiteral("zz"));                                 // unknown
    page().teamLibrary().selectMainProgram(QStringLiteral("a"), QStringLiteral("a:1"));    // already active
    page().teamLibrary().selectMainProgram(QStringLiteral("a"), QStringLiteral("b:main")); // not offered
    page().teamLibrary().selectMainProgram(QStringLiteral("b"), QStringLiteral("b:main")); // team not current
    EXPECT_EQ(page().teamLibrary().selectionToken(), token);
    EXPECT_EQ(page().teamLibrary().currentId(), "a");
    EXPECT_FALSE(page().teamLibrary().pendingTeamSelectionId().has_value());
    EXPECT_EQ(page().teamLibrary().availableMainPrograms(page().teamLibrary().teams().at(1)).size(), 1);
    EXPECT_EQ(page().teamLibrary().availableMainPrograms(page().teamLibrary().teams().at(1)).at(0).id(),
              "b:main");
}

TEST_F(DesktopPageSelection, AProgramSelectionForcesAReloadOfTheNewTrack) {
    kvoWait(page().hostPlayback()._ensureMainTrackLoaded());
    page().hostPlayback().state()._mainPosition = 3'000'000;
    page().teamLibrary().selectMainProgram(QStringLiteral("a"), QStringLiteral("a:2"));
    EXPECT_FALSE(page().hostPlayback().state()._loadedMainPath.has_value());
    EXPECT_EQ(page().hostPlayback().state()._mainPosition, 0);
    EXPECT_EQ(page().hostPlayback().state()._mainDuration, 0);
    t.clock.advance(120);
    ASSERT_TRUE(until([&]() {
        return page().hostPlayback().state()._loadedMainPath == libraryFile(QStringLiteral("teams/a/a2.wav"));
    }));
}

// Only the newest selection's delayed preload runs; every selection resets the positions.
TEST_F(DesktopPageSelection, AStaleSelectionsPreloadIsDropped) {
    const KvoScopedEnv trace("KVO_TRANSPORT_TRACE", QStringLiteral("1"));
    t.restart();
    addTeams();
    const KvoTraceCapture capture;
    QList<std::int64_t> loaded; // durations of the tracks set as the main player's source: b 8 s, c 5 s
    QObject context;
    QObject::connect(page().hostPlayback().mainPlayer(), &KvoAudioPlayer::durationChanged, &context,
                     [&](std::int64_t ms) { loaded << ms; });
    page().teamLibrary().selectTeam(QStringLiteral("b"));
    t.clock.advance(60);
    page().hostPlayback().state()._mainPosition = 4'000'000;
    page().hostPlayback().state()._activeCutIndex = 0;
    page().teamLibrary().selectTeam(QStringLiteral("c"));
    EXPECT_EQ(page().hostPlayback().state()._mainPosition, 0);
    EXPECT_FALSE(page().hostPlayback().state()._activeCutIndex.has_value());
    t.clock.advance(60); // the first selection's 120 ms are over
    t.clock.advance(60); // and the second's
    ASSERT_TRUE(until([&]() { return page().hostPlayback().state()._loadedMainPath.has_value(); }));
    settle();
    EXPECT_EQ(loaded, QList<std::int64_t>({5000}));
    EXPECT_EQ(capture.events().filter(QStringLiteral("load.begin")).size(), 1); // one preload ran
    EXPECT_EQ(page().hostPlayback().state()._loadedMainPath, libraryFile(QStringLiteral("teams/c/c.wav")));
}

TEST_F(DesktopPageSelection, TheStageModePreparesTheNewShowTrackAtOnce) {
    page()._brimlo->_competitionMode = true;
    page().teamLibrary().selectTeam(QStringLiteral("b"));
    EXPECT_TRUE(page()._brimlo->_competitionPreparing);
    EXPECT_FALSE(page()._brimlo->_competitionTrackReady());
    ASSERT_TRUE(until([&]() { return !page()._brimlo->_competitionPreparing; })); // no 120 ms wait
    EXPECT_TRUE(page()._brimlo->_competitionTrackReady());
    EXPECT_EQ(page()._brimlo->_competitionReadyPath, libraryFile(QStringLiteral("teams/b/b.wav")));
}

TEST_F(DesktopPageSelection, TogglingThePauseResetModePublishesThroughTheTeamsHook) {
    page().hostServer().setServerRunning(true); // the host's own server is not asked for anything
    kvoWait(page().hostPlayback()._togglePauseResetMode());
    EXPECT_TRUE(page().teamLibrary().teams().at(0).pauseResetMode());
    EXPECT_TRUE(page().teamLibrary().teams().at(0).teamModified().has_value());
    EXPECT_FALSE(page().teamLibrary().teams().at(1).pauseResetMode());
    const KvoJsonResult saved = kvoReadJsonFile(t.stateFile());
    ASSERT_TRUE(saved.ok()) << saved.error.toStdString();
    EXPECT_EQ((*saved.value)["teams"][0]["pauseResetMode"], true);
    EXPECT_EQ(page()._logs, QStringList());
}

// A team or program switch after playback, and the end of the main track, empty the shown analyzer
// bands through their setter: the view hears of it, and the next frames compare against a list
// that was set, not emptied behind its back.
TEST_F(DesktopPageSelection, SwitchesAndTheTrackEndClearTheShownBandsAndTellTheView) {
    struct Row {
        const char* name;
        std::function<void()> act;
    };
    const Row rows[] = {
        {"team", [this]() { page().teamLibrary().selectTeam(QStringLiteral("b")); }},
        {"program",
         [this]() { page().teamLibrary().selectMainProgram(QStringLiteral("a"), QStringLiteral("a:2")); }},
        {"track end",
         [this]() {
             kvoWait(page().hostPlayback()._seekMain(9'900'000));
             kvoWait(page().hostPlayback()._playMain());
             play(400);
             ASSERT_TRUE(until([this]() { return !page().hostPlayback().state()._mainPlaying; }));
         }},
    };
    const KvoTeamList teams = page().teamLibrary().teams();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        page().teamLibrary().setTeams(teams);
        page().teamLibrary().setCurrentId(QStringLiteral("a"));
        kvoWait(page().hostPlayback()._playMain());
        play(200);
        page().hostPlayback()._displayAnalyzerBands({0.4, 0.6, 0.2});
        kvoWait(page().hostPlayback()._pausePlaybackGlobal());
        ASSERT_FALSE(page()._mainLiveAnalyzerBands().isEmpty());
        QSignalSpy changes(&page(), &KorvantoDesktopPageState::mainLiveAnalyzerBandsChanged);

        row.act();
        EXPECT_TRUE(page()._mainLiveAnalyzerBands().isEmpty());
        EXPECT_GE(changes.count(), 1) << "the view was not told";
        EXPECT_TRUE(kvoPlaybackProbe(page())._smoothedAnalyzerBands.isEmpty());

        // The next frames after the switch: silence keeps the display empty, a real frame shows.
        page().hostPlayback()._displayAnalyzerBands({0.0, 0.0, 0.0});
        page().hostPlayback()._displayAnalyzerBands({0.3, 0.5});
        EXPECT_EQ(page()._mainLiveAnalyzerBands(), (QList<double>{0.3, 0.5}));
        settle();
    }
}

} // namespace
