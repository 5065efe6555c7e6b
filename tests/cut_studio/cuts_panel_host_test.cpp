// What the host model gives the cuts panel and the cut-studio workspace: position reports reach
// the views without a page rebuild, the panel's flags follow the page, and its actions reach the
// page's operations.
#include "../audio/kvo_playback_page.h"
#include "audio/kvo_host_playback.h"
#include "cut_studio/kvo_cut_capture.h"

#include "main/kvo_host_screen_model.h"
#include "model/kvo_extra_tracks_display_preferences.h"
#include "store/kvo_team_library.h"

#include <QSignalSpy>

namespace {

// Connects a KvoHostScreenModel to a page with two teams and checks both directions between them.
// Page state is changed directly and read back through the model's properties, and the model's
// actions are called and their effect is read from the page, its library and its preferences.
// Playback runs asynchronously, so tests that start it wait for the state to change before they go
// on.
class CutsPanelHost : public KvoPlaybackPageTest {
protected:
    // The order matters: the base sets up the page, the extra track's file is written before a
    // team refers to it, and the model gets the page once the teams are in. Team a has cuts, an
    // extra track and the pause reset; team b has none of these.
    void SetUp() override {
        KvoPlaybackPageTest::SetUp();
        const KvoJson extra = KvoJson::parse(R"({
            "segments":[{"name":"Intro","start":1,"end":3,"syncId":"c1"},{"name":"Stunts","start":4,"end":6,"syncId":"c2"}],
            "extraTracks":[{"id":"x1","name":"Jubel","track":"teams/a/jubel.wav"}],
            "pauseResetMode":true})");
        ASSERT_TRUE(writeTrack(QStringLiteral("teams/a/jubel.wav"), 4'000));
        setTeams({team("a", "teams/a/a.wav", extra), team("b", "teams/b/b.wav")}, QStringLiteral("a"));
        model.setPageState(t.page.get());
    }

    // Destroyed before the base's page, since members of a derived class go first, so the model
    // does not outlive the page it points to.
    KvoHostScreenModel model;
};

} // namespace

TEST_F(CutsPanelHost, PositionReportsMoveThePositionsWithoutARebuild) {
    kvoWait(page().hostPlayback()._playMain());
    ASSERT_TRUE(page().hostPlayback().state()._mainPlaying);
    // Playback is already under way when the spies are attached, so the signals of its start are
    // not counted as rebuilds.
    play(200);
    QSignalSpy rebuilds(t.page.get(), &KorvantoDesktopPageState::stateChanged);
    QSignalSpy modelChanges(&model, &KvoHostScreenModel::changed);
    QSignalSpy positions(&model, &KvoHostScreenModel::positionsChanged);
    const double before = model.mainPositionMs();
    play(500);
    EXPECT_GT(positions.count(), 0);
    EXPECT_EQ(rebuilds.count(), 0) << "a position report is no rebuild";
    EXPECT_EQ(modelChanges.count(), 0);
    EXPECT_GT(model.mainPositionMs(), before);
    // While the main track plays, the general position is the main track's position.
    EXPECT_EQ(model.positionMs(), model.mainPositionMs());
}

TEST_F(CutsPanelHost, FlagsFollowThePage) {
    EXPECT_FALSE(model.cutsBusy());
    EXPECT_TRUE(model.cutsPauseResetMode());
    EXPECT_TRUE(model.pauseResetToggleAvailable());
    // The team's own setting stays true; the split mode alone makes both flags false.
    page()._hostDeckSplitMode = true;
    EXPECT_FALSE(model.cutsPauseResetMode()) << "never in the cut studio";
    EXPECT_FALSE(model.pauseResetToggleAvailable());
    page()._hostDeckSplitMode = false;

    struct Row {
        const char* what;
        std::function<void(KorvantoDesktopPageState&)> set;
    };
    // Each row sets one condition by itself, which shows that any one of them is enough to make
    // the cards busy.
    const Row busyRows[] = {
        {"main plays", [](KorvantoDesktopPageState& p) { p.hostPlayback().state()._mainPlaying = true; }},
        {"count track plays",
         [](KorvantoDesktopPageState& p) { p.hostPlayback().state()._isCzPlaying = true; }},
        {"special plays",
         [](KorvantoDesktopPageState& p) { p.hostPlayback().state()._specialPlaying = true; }},
        {"capture runs", [](KorvantoDesktopPageState& p) { p._cutCapture->setCaptureStart(1'000'000); }},
    };
    for (const Row& row : busyRows) {
        SCOPED_TRACE(row.what);
        row.set(page());
        EXPECT_TRUE(model.cutsBusy());
        // Clears every condition a row can set, so the next row starts idle and cannot pass
        // because of the one before.
        page().hostPlayback().state()._mainPlaying = page().hostPlayback().state()._isCzPlaying =
            page().hostPlayback().state()._specialPlaying = false;
        page()._cutCapture->setCaptureStart(std::nullopt);
        EXPECT_FALSE(model.cutsBusy());
    }
    page().hostPlayback().state()._extraTrackPlaying = true;
    EXPECT_FALSE(model.cutsBusy()) << "an extra track does not make the cards busy";
    page().hostPlayback().state()._extraTrackPlaying = false;

    page().hostPlayback().state()._activeCutIndex = 1;
    page().hostPlayback().state()._activeCutStart = 4;
    page().hostPlayback().state()._activeCutEnd = 6;
    EXPECT_EQ(model.activeCutIndex(), QVariant(1));
    EXPECT_EQ(model.activeCutEnd(), QVariant(6.0));
    // An index that is not set arrives as an invalid QVariant, not as 0 or -1, so "no cut" cannot
    // be mistaken for the first cut.
    page().hostPlayback().state()._activeCutIndex.reset();
    EXPECT_FALSE(model.activeCutIndex().isValid());

    const QVariantMap team = model.team().toMap();
    const QVariantList cuts = team.value(QStringLiteral("segments")).toList();
    ASSERT_EQ(cuts.size(), 2);
    EXPECT_EQ(cuts.at(1).toMap().value(QStringLiteral("name")), QStringLiteral("Stunts"));
    EXPECT_EQ(cuts.at(1).toMap().value(QStringLiteral("start")).toDouble(), 4.0);
    EXPECT_EQ(team.value(QStringLiteral("extraTracks")).toList().size(), 1);
}

TEST_F(CutsPanelHost, ActionsReachThePage) {
    model.setExtraTracksExpanded(false);
    EXPECT_FALSE(page()._extraTracksExpanded);
    // Reads the stored preference instead of the page's field, to show that the choice was written
    // and not just applied.
    EXPECT_FALSE(KvoExtraTracksDisplayPreferences::read(page().preferences())) << "kept for the next start";
    model.setExtraTracksExpanded(true);
    EXPECT_TRUE(KvoExtraTracksDisplayPreferences::read(page().preferences()));

    model.setCurrentSegmentName(0, QStringLiteral("Auftakt"));
    EXPECT_EQ(page().teamLibrary().currentTeam()->segments().at(0).name(), QStringLiteral("Auftakt"));
    // The false selects the start of the cut. "0:02" becomes 2.0 seconds, which is accepted
    // because it lies before the cut's end at 3.
    model.setCurrentSegmentTime(0, QStringLiteral("0:02"), false);
    EXPECT_EQ(page().teamLibrary().currentTeam()->segments().at(0).start(), 2.0);

    // The list comes from QML with mixed types: the text "x" is dropped, and 2500.4 becomes the
    // whole number 2500, so two anchors remain.
    model.setCurrentEightCountAnchors({1000.0, 2500.4, QStringLiteral("x")});
    const KvoAnchorList anchors = page().teamLibrary().currentTeam()->eightCountAnchors();
    ASSERT_EQ(anchors.size(), 2);
    EXPECT_EQ(anchors.at(1).count(), 2500);

    // The workspace's play button plays the main track, then pauses it; the same for an extra track.
    model.toggleWorkspacePlayback();
    // The call returns before playback has started, so the state is waited for. The next toggle
    // would otherwise meet a track that is not playing yet.
    ASSERT_TRUE(until([this] { return page().hostPlayback().state()._mainPlaying; }));
    model.toggleWorkspacePlayback();
    ASSERT_TRUE(until([this] { return !page().hostPlayback().state()._mainPlaying; }));
    model.playExtraTrack(QStringLiteral("x1"));
    ASSERT_TRUE(until([this] { return page().hostPlayback().state()._extraTrackPlaying; }));
    // The same button acts on what is playing: with an extra track running it pauses that one and
    // leaves the main track alone.
    model.toggleWorkspacePlayback();
    ASSERT_TRUE(until([this] { return !page().hostPlayback().state()._extraTrackPlaying; }));
    EXPECT_FALSE(page().hostPlayback().state()._mainPlaying)
        << "pausing the extra track does not start the main track";
    // An id the team does not have is ignored, and nothing starts to play.
    model.playExtraTrack(QStringLiteral("unknown"));
    EXPECT_FALSE(page().hostPlayback().state()._extraTrackPlaying);
}
