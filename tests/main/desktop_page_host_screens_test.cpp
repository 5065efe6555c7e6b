#include "audio/kvo_host_playback.h"
#include "cut_studio/kvo_cut_capture.h"
#include "kvo_test_page.h"
#include "main/kvo_host_layout.h"
#include "main/kvo_host_screen_model.h"
#include "model/kvo_team.h"
#include "stage/kvo_brimlo_mode.h"
#include "store/kvo_team_library.h"

#include <gtest/gtest.h>

TEST(DesktopPageHostScreens, CutStudioLayoutStaysWhileACaptureRuns) {
    KvoTestPage t;
    t.page->_cutCapture->setCaptureStart(12'000'000);
    t.page->_toggleHostDeckSplitMode();
    EXPECT_FALSE(t.page->_hostDeckSplitMode);
    EXPECT_EQ(t.page->shortcutNoticeText(), QStringLiteral("Cut-Aufnahme zuerst beenden"));

    t.page->_cutCapture->setCaptureStart(std::nullopt);
    t.page->_toggleHostDeckSplitMode();
    EXPECT_TRUE(t.page->_hostDeckSplitMode);
}

TEST(DesktopPageHostScreens, PanelChoiceFollowsTheBottomBarOrder) {
    struct Row {
        int index;
        KvoHostPanel panel;
    };
    const Row rows[] = {{0, KvoHostPanel::library}, {1, KvoHostPanel::player}, {2, KvoHostPanel::cuts}};
    for (const Row& row : rows) {
        KvoTestPage t;
        t.page->_hostPortraitPanel = KvoHostPanel::cuts;
        t.page->_selectHostPortraitPanel(row.index);
        EXPECT_EQ(t.page->_hostPortraitPanel, row.panel) << row.index;
    }
}

TEST(DesktopPageHostScreens, PlayerEntryReturnsToBrimloAfterItWasLeftForTheCuts) {
    KvoTestPage t;
    t.page->_hostPortraitPanel = KvoHostPanel::cuts;
    t.page->_brimlo->_competitionLeftForCuts = true;
    t.page->_selectHostPortraitPanel(1);
    EXPECT_TRUE(t.page->_brimlo->_competitionMode);
    EXPECT_FALSE(t.page->_brimlo->_competitionLeftForCuts);
    EXPECT_EQ(t.page->_hostPortraitPanel, KvoHostPanel::cuts);

    // The library entry forgets it instead.
    t.page->_brimlo->_competitionMode = false;
    t.page->_brimlo->_competitionLeftForCuts = true;
    t.page->_selectHostPortraitPanel(0);
    EXPECT_FALSE(t.page->_brimlo->_competitionMode);
    EXPECT_FALSE(t.page->_brimlo->_competitionLeftForCuts);
    EXPECT_EQ(t.page->_hostPortraitPanel, KvoHostPanel::library);
}

// The deck's count-track controls reach the page: repeat setting and the current team's volume.
TEST(DesktopPageHostScreens, CountTrackControlsReachThePage) {
    KvoTestPage t;
    t.page->teamLibrary().setTeams(
        {KvoTeam::fromJson(kvoTeamMap(QStringLiteral("a"), QStringLiteral("Sparks")))});
    t.page->teamLibrary().setCurrentId(QStringLiteral("a"));
    KvoHostScreenModel model;
    model.setPageState(t.page.get());

    model.setCzRepeat(QStringLiteral("3"));
    EXPECT_EQ(t.page->hostPlayback().state()._czRepeat, QStringLiteral("3"));
    EXPECT_EQ(model.czRepeat(), QStringLiteral("3"));
    model.setCzVolume(40);
    EXPECT_EQ(t.page->teamLibrary().currentTeam()->volCz(), 40);
}

TEST(HostLayout, FrameByWindowSize) {
    struct Row {
        double width, height;
        bool editMode;
        KvoHostLayoutKind kind;
        bool compact;
        double side, bottom;
    };
    const Row rows[] = {
        {1920, 1080, false, KvoHostLayoutKind::desktop, false, 16, 16},
        {1280, 720, false, KvoHostLayoutKind::desktop, true, 10, 10},
        {1000, 650, false, KvoHostLayoutKind::touchLandscape, false, 10, 10},
        {600, 900, false, KvoHostLayoutKind::touchPortrait, false, 10, 86},
        {600, 900, true, KvoHostLayoutKind::touchPortrait, false, 10, 140},
    };
    for (const Row& row : rows) {
        const KvoHostLayoutFrame frame = kvoHostLayoutFrame(row.width, row.height, row.editMode);
        EXPECT_EQ(frame.kind, row.kind) << row.width << "x" << row.height;
        EXPECT_EQ(frame.compactDesktop, row.compact) << row.width << "x" << row.height;
        EXPECT_EQ(frame.padLeft, row.side) << row.width << "x" << row.height;
        EXPECT_EQ(frame.padBottom, row.bottom) << row.width << "x" << row.height;
    }
}

// Every window size gives the Cut Studio at least a cut card's width, in whichever layout it takes:
// a window too narrow for the desktop row's side columns takes the touch layout of its shape, or
// the upright one when the landscape columns would be too narrow as well.
TEST(HostLayout, EveryWindowGivesTheCutStudioItsMinimumWidth) {
    struct Row {
        double width, height;
        KvoHostLayoutKind kind;
    };
    const Row rows[] = {
        {1920, 1080, KvoHostLayoutKind::desktop},       {1180, 820, KvoHostLayoutKind::desktop},
        {1280, 720, KvoHostLayoutKind::desktop},        {1000, 700, KvoHostLayoutKind::desktop},
        {1100, 900, KvoHostLayoutKind::desktop},        {1050, 900, KvoHostLayoutKind::touchLandscape},
        {1000, 820, KvoHostLayoutKind::touchLandscape}, {820, 1180, KvoHostLayoutKind::touchPortrait},
        {700, 700, KvoHostLayoutKind::touchPortrait},   {900, 700, KvoHostLayoutKind::touchPortrait},
        {768, 1024, KvoHostLayoutKind::touchPortrait},  {1024, 768, KvoHostLayoutKind::desktop},
        {1000, 650, KvoHostLayoutKind::touchLandscape}, {390, 844, KvoHostLayoutKind::touchPortrait},
    };
    for (const Row& row : rows) {
        const KvoHostLayoutFrame frame = kvoHostLayoutFrame(row.width, row.height, false);
        EXPECT_EQ(frame.kind, row.kind) << row.width << "x" << row.height;
        double cutStudio = 0;
        switch (frame.kind) {
        case KvoHostLayoutKind::desktop:
            cutStudio = kvoDesktopCentreWidth(row.width, frame.compactDesktop);
            break;
        case KvoHostLayoutKind::touchLandscape:
            cutStudio = kvoTouchLandscapeCentreWidth(row.width);
            break;
        case KvoHostLayoutKind::touchPortrait:
            cutStudio = row.width - frame.padLeft - frame.padRight;
            break;
        }
        EXPECT_GE(cutStudio, kvoCutStudioMinWidth) << row.width << "x" << row.height;
    }
    // Between them, a width a pixel at a time around the desktop row's edge never leaves less.
    for (double width = 700; width <= 1400; width += 1) {
        const KvoHostLayoutFrame frame = kvoHostLayoutFrame(width, 900, false);
        if (frame.kind == KvoHostLayoutKind::desktop) {
            EXPECT_GE(kvoDesktopCentreWidth(width, frame.compactDesktop), kvoCutStudioMinWidth) << width;
        } else if (frame.kind == KvoHostLayoutKind::touchLandscape) {
            EXPECT_GE(kvoTouchLandscapeCentreWidth(width), kvoCutStudioMinWidth) << width;
        }
    }
    // The widths as the row lays them out: 304 and 340 with their gaps within the padding of 16.
    EXPECT_DOUBLE_EQ(kvoDesktopCentreWidth(820, false), 112);
    EXPECT_DOUBLE_EQ(kvoDesktopCentreWidth(1920, false), 1920 - 32 - 304 - 16 - 16 - 340);
}

TEST(HostLayout, ColumnsAndFlexFactors) {
    EXPECT_EQ(kvoDesktopLeftColumnWidth(true, true), 190);
    EXPECT_EQ(kvoDesktopLeftColumnWidth(true, false), 240);
    EXPECT_EQ(kvoDesktopLeftColumnWidth(false, true), 228);
    EXPECT_EQ(kvoDesktopLeftColumnWidth(false, false), 304);
    EXPECT_EQ(kvoDesktopRightColumnWidth(false, false), 340);
    EXPECT_EQ(kvoDesktopRightColumnWidth(true, false), 300);
    EXPECT_EQ(kvoDesktopRightColumnWidth(true, true), 0);
    EXPECT_EQ(kvoDesktopRightGap(false, true), 0);

    // An animating factor is rounded and held within 1..1000, so a column never reaches 0 flex.
    EXPECT_EQ(kvoAnimatedFlex(0.2), 1);
    EXPECT_EQ(kvoAnimatedFlex(124.5), 125);
    EXPECT_EQ(kvoAnimatedFlex(4000), 1000);
    const KvoFlexWidths off = kvoFlexWidths(980, 180, 185, 125);
    EXPECT_DOUBLE_EQ(off.left + off.centre + off.right, 980);
    EXPECT_DOUBLE_EQ(off.left, 360);
    const KvoTouchLandscapeFlex on = kvoTouchLandscapeFlex(true);
    const KvoFlexWidths split = kvoFlexWidths(451, on.left, on.centre, on.right);
    EXPECT_DOUBLE_EQ(split.right, 1);
}

// The tool rail's values and actions on the host: marking needs a team and a known duration, the
// capture button stays usable while a capture runs and its second press stores the cut without
// pausing, and the audio-sync dialog's changes reach the page's setter.
TEST(DesktopPageHostScreens, ToolRailReachesThePage) {
    KvoTestPage t;
    KvoHostScreenModel model;
    model.setPageState(t.page.get());
    t.page->hostPlayback().state()._mainDuration = 151'000'000;
    EXPECT_FALSE(model.eightCountEnabled()) << "no team";

    t.page->teamLibrary().setTeams(
        {KvoTeam::fromJson(kvoTeamMap(QStringLiteral("a"), QStringLiteral("Sparks")))});
    t.page->teamLibrary().setCurrentId(QStringLiteral("a"));
    t.page->hostPlayback().state()._mainDuration = 0;
    EXPECT_FALSE(model.eightCountEnabled()) << "no duration";
    t.page->hostPlayback().state()._mainDuration = 151'000'000;
    EXPECT_TRUE(model.eightCountEnabled());

    t.page->hostPlayback().state()._mainPosition = 4'000'000;
    model.markEightCountOne();
    t.page->hostPlayback().state()._mainPosition = 7'520'000;
    model.markEightCountOne();
    EXPECT_EQ(t.page->teamLibrary().currentTeam()->eightCountAnchors().size(), 2);
    model.undoEightCountOne();
    EXPECT_EQ(t.page->teamLibrary().currentTeam()->eightCountAnchors().size(), 1);
    model.clearEightCounts();
    EXPECT_TRUE(t.page->teamLibrary().currentTeam()->eightCountAnchors().isEmpty());

    t.page->hostPlayback().state()._mainPlaying = true;
    t.page->_cutCapture->setCaptureStart(65'000'000);
    t.page->_cutCapture->setCaptureTeamId(QStringLiteral("a"));
    t.page->hostPlayback().state()._mainPosition = 80'000'000;
    EXPECT_TRUE(model.captureEnabled());
    model.cutCaptureAction();
    EXPECT_FALSE(model.captureActive());
    EXPECT_TRUE(t.page->hostPlayback().state()._mainPlaying) << "the rail's finish keeps playing";
    const KvoSegmentList cuts = t.page->teamLibrary().currentTeam()->segments();
    ASSERT_FALSE(cuts.isEmpty());
    EXPECT_EQ(cuts.last().start(), 65.0);
    EXPECT_EQ(cuts.last().end(), 80.0);

    model.setAnalyzerDelayMs(2500);
    EXPECT_EQ(model.analyzerDelayMs(), 2000);
    model.setAnalyzerDelayMs(150);
    EXPECT_EQ(t.page->hostPlayback().state()._analyzerDelayMs, 150);
}
