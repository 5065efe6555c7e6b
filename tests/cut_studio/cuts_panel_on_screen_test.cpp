// The cuts panel on the host screen, on a window: the grid per team with its own scroll offset and
// fresh cards, a cut dropped in the grid's empty space, a time typed into a card, the range
// picker's two submissions, and the cut-studio layouts with the landscape prompt.
#include "audio/kvo_host_playback.h"
#include "cut_studio/kvo_cut_capture.h"
#include "cut_studio/kvo_cut_list.h"
#include "cut_studio/kvo_cuts_panel_state.h"
#include "kvo_host_screen_window.h"
#include "store/kvo_team_library.h"
#include "widgets/kvo_time_format.h"

#include <QJSValue>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Shows the host screen in a window with teams of generated cuts and tests the cuts panel through
// its items, with clicks, keys, drags and scrolling. A test changes the team library or the page,
// requests a rebuild and draws a frame; only then does it look at the items. Slots are found by
// their current index in the object name, while the identity of an item pointer tells whether a
// card was kept or made anew. Results of an input are read from the library, not just from the
// screen.
KvoJson cutsJson(int count) {
    KvoJson cuts = KvoJson::array();
    for (int i = 0; i < count; ++i) {
        // Cut i runs from i * 10 to i * 10 + 8 seconds: index 1 is "Teil 2", from 10 to 18, with
        // the syncId "c1". The ids depend on the index alone, so longer lists contain the cuts of
        // shorter ones, and two teams built this way share their ids.
        cuts.push_back({{"name", "Teil " + std::to_string(i + 1)},
                        {"start", i * 10},
                        {"end", i * 10 + 8},
                        {"syncId", "c" + std::to_string(i)}});
    }
    return cuts;
}

KvoTeam teamWithCuts(const char* id, int count) {
    KvoJson map = kvoTeamMap(QString::fromLatin1(id), QStringLiteral("Team ") + QString::fromLatin1(id));
    map["track"] = std::string("teams/") + id + "/main.wav";
    map["segments"] = cutsJson(count);
    return KvoTeam::fromJson(map);
}

struct CutsScreen : KvoHostScreenWindow {
    // Starts with teams a and b of twelve cuts each, with a selected. The main duration is written
    // straight into the playback state, so no track has to be loaded. The rebuild comes after all
    // of this, and the frame makes the items available to the test.
    explicit CutsScreen(int width = 1600, int height = 900) : KvoHostScreenWindow(width, height) {
        t.page->teamLibrary().setTeams({teamWithCuts("a", 12), teamWithCuts("b", 12)});
        t.page->teamLibrary().setCurrentId(QStringLiteral("a"));
        t.page->hostPlayback().state()._mainDuration = 180'000'000;
        t.page->_requestRebuild();
        frame();
    }

    void select(const char* teamId) {
        t.page->teamLibrary().setCurrentId(QString::fromLatin1(teamId));
        t.page->_requestRebuild();
        frame();
    }

    // The grid's object name carries the team's id, so asking for a team finds that team's own
    // grid and not just the one in view.
    QQuickItem* grid(const char* teamId) const {
        return item((std::string("cuts-scroll-") + teamId).c_str());
    }

    // Gives null when the panel is not on the screen, as it is in the upright cut studio.
    KvoCutsPanelState* panelState() const {
        QQuickItem* panel = item("cutsPanel");
        return panel ? panel->findChild<KvoCutsPanelState*>() : nullptr;
    }

    // Many new cuts come into the grid in pieces, one per turn of the event loop: waits until it
    // holds a slot for every cut of the current team.
    void caughtUp() {
        const int cuts = static_cast<int>(t.page->teamLibrary().currentTeam()->segments().size());
        // Looks for the last slot and for the absence of the one after it: with 300 cuts, slot 299
        // must exist and slot 300 must not. A timeout fails the test but returns from this method
        // alone; the test itself continues.
        ASSERT_TRUE(KvoHostScreenWindow::until([&]() {
            frame();
            return item(("cut-card-slot-" + std::to_string(cuts - 1)).c_str()) != nullptr &&
                   item(("cut-card-slot-" + std::to_string(cuts)).c_str()) == nullptr;
        }));
    }

    // Reads the library, so it shows what was committed and not what a card displays or what is
    // still being typed.
    QStringList cutNames() const {
        QStringList names;
        for (const KvoSegment& cut : t.page->teamLibrary().currentTeam()->segments()) {
            names << cut.name();
        }
        return names;
    }
};

} // namespace

TEST(CutsPanelOnScreen, EachTeamKeepsItsScrollOffsetAndGetsFreshCards) {
    CutsScreen s;
    QQuickItem* gridA = s.grid("a");
    ASSERT_NE(gridA, nullptr);
    ASSERT_NE(s.panelState(), nullptr);
    EXPECT_EQ(s.panelState()->cardKeys().size(), 12);
    QQuickItem* firstCardOfA = s.item("cut-card-slot-0");
    gridA->setProperty("contentY", 150.0);

    s.select("b");
    QQuickItem* gridB = s.grid("b");
    ASSERT_NE(gridB, nullptr);
    // A grid shown for the first time starts at the top; the offset of 150 from the other team
    // must not carry over.
    EXPECT_EQ(gridB->property("contentY").toDouble(), 0.0);
    EXPECT_EQ(s.panelState()->cardKeys().size(), 12);
    // Both teams' cuts have the same syncIds, so a card kept by id alone would be caught here.
    EXPECT_NE(s.item("cut-card-slot-0"), firstCardOfA) << "the other team's cards are made afresh";
    gridB->setProperty("contentY", 60.0);

    // Going back and forth shows that both offsets are remembered side by side, 150 for a and 60
    // for b.
    s.select("a");
    EXPECT_EQ(s.grid("a")->property("contentY").toDouble(), 150.0);
    s.select("b");
    EXPECT_EQ(s.grid("b")->property("contentY").toDouble(), 60.0);
}

// The indexes of the cut slots that hold a built card, and whether every slot the grid shows does.
struct CutsBuilt {
    QList<int> indexes;
    bool allShownBuilt = true;
};

// Looks at the slots of team a. A slot always takes up its place, and the name row inside it tells
// whether a card has been built. Slots that do not exist are skipped and do not count as missing
// cards.
CutsBuilt builtCuts(const CutsScreen& s, int count) {
    CutsBuilt built;
    const QQuickItem* grid = s.grid("a");
    for (int i = 0; i < count; ++i) {
        QQuickItem* slot = s.item(("cut-card-slot-" + std::to_string(i)).c_str());
        if (!slot) {
            continue;
        }
        const bool hasCard = KvoHostScreenWindow::find(slot, QStringLiteral("cut-name-row")) != nullptr;
        if (hasCard) {
            built.indexes << i;
        }
        // Measured from the top of the visible grid, so the value follows the scrolling. A slot
        // 100 high with its top at -50 still counts as shown; at -100 it is just out of view.
        const double top = slot->mapToItem(grid, QPointF(0, 0)).y();
        if (top + slot->height() > 0 && top < grid->height() && !hasCard) {
            built.allShownBuilt = false;
        }
    }
    return built;
}

TEST(CutsPanelOnScreen, ALongListBuildsOnlyTheCardsNearTheScreen) {
    CutsScreen s;
    s.t.page->teamLibrary().setTeams({teamWithCuts("a", 300)});
    s.t.page->_requestRebuild();
    s.caughtUp();
    QQuickItem* grid = s.grid("a");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(s.panelState()->cardKeys().size(), 300) << "every slot is laid out and known";
    QQuickItem* first = s.item("cut-card-slot-0");
    QQuickItem* last = s.item("cut-card-slot-299");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_GT(first->height(), 0.0);
    // Equal heights keep the content height and the scroll positions right before the cards are
    // built.
    EXPECT_EQ(last->height(), first->height()) << "an empty slot is as high as a card";

    const CutsBuilt atTop = builtCuts(s, 300);
    EXPECT_TRUE(atTop.allShownBuilt);
    EXPECT_TRUE(atTop.indexes.contains(0));
    EXPECT_FALSE(atTop.indexes.contains(299));
    // A loose bound: some cards beyond the visible ones may be built, but far from all 300.
    EXPECT_LT(atTop.indexes.size(), 100) << "built: " << atTop.indexes.size();

    // The furthest the grid can scroll: the height of the content less the part that is visible.
    const double end = grid->property("contentHeight").toDouble() - grid->height();
    grid->setProperty("contentY", end);
    s.frame();
    const CutsBuilt atEnd = builtCuts(s, 300);
    EXPECT_TRUE(atEnd.allShownBuilt);
    EXPECT_TRUE(atEnd.indexes.contains(299));
    EXPECT_FALSE(atEnd.indexes.contains(0));
    // Building cards at the end must not change the content's height in a way that moves the view.
    EXPECT_EQ(grid->property("contentY").toDouble(), end) << "the grid stays where it was scrolled";

    // The playing cut far down is scrolled to and shown with its card.
    grid->setProperty("contentY", 0.0);
    s.frame();
    // Set directly in the playback state, without playing anything; the rebuild then lets the
    // panel see the new index.
    s.t.page->hostPlayback().state()._activeCutIndex = 250;
    s.t.page->_requestRebuild();
    // Scrolling and building can take several frames, so frames are drawn until the slot holds a
    // card and lies wholly inside the grid. The 0.5 allows for rounding at the lower edge.
    ASSERT_TRUE(KvoHostScreenWindow::until([&]() {
        s.frame();
        QQuickItem* slot = s.item("cut-card-slot-250");
        if (!slot || !KvoHostScreenWindow::find(slot, QStringLiteral("cut-name-row"))) {
            return false;
        }
        const double top = slot->mapToItem(grid, QPointF(0, 0)).y();
        return top >= 0 && top + slot->height() <= grid->height() + 0.5;
    }));
    EXPECT_TRUE(builtCuts(s, 300).allShownBuilt);
}

// The slots of cuts 0..count-1 as the grid holds them now.
std::vector<QQuickItem*> cutSlots(const CutsScreen& s, int count) {
    // The position in the list is the cut's index; a slot that does not exist is kept as null, so
    // the positions do not shift.
    std::vector<QQuickItem*> found;
    for (int i = 0; i < count; ++i) {
        found.push_back(s.item(("cut-card-slot-" + std::to_string(i)).c_str()));
    }
    return found;
}

// Takes the cuts as they are, which allows lists with gaps in their ids, such as one with a cut
// removed from the middle.
KvoTeam teamWithCutsJson(const char* id, const KvoJson& cuts) {
    KvoJson map = kvoTeamMap(QString::fromLatin1(id), QStringLiteral("Team ") + QString::fromLatin1(id));
    map["track"] = std::string("teams/") + id + "/main.wav";
    map["segments"] = cuts;
    return KvoTeam::fromJson(map);
}

TEST(CutsPanelOnScreen, ANewCutKeepsTheOtherCardsTheirTypingAndTheScrollOffset) {
    CutsScreen s;
    QQuickItem* grid = s.grid("a");
    ASSERT_NE(grid, nullptr);
    grid->setProperty("contentY", 150.0);
    s.frame();
    const std::vector<QQuickItem*> before = cutSlots(s, 12);
    // A card wholly on screen, its name being typed and not yet committed.
    QQuickItem* typed = nullptr;
    int typedIndex = -1;
    // After scrolling, the first cards may be cut off at the top, so the first one that fits
    // entirely is taken. A click into a partly hidden card could miss its input.
    for (int i = 0; i < 12 && !typed; ++i) {
        const double top = before[i]->mapToItem(grid, QPointF(0, 0)).y();
        if (top >= 0 && top + before[i]->height() <= grid->height()) {
            typed = KvoHostScreenWindow::find(before[i], QStringLiteral("cut-name-field-input"));
            typedIndex = i;
        }
    }
    ASSERT_NE(typed, nullptr);
    s.click(typed);
    ASSERT_TRUE(typed->hasActiveFocus());
    // With the whole name selected, the first key replaces it; otherwise "Finale" would be mixed
    // into the old name.
    QMetaObject::invokeMethod(typed, "selectAll");
    for (const char key : std::string("Finale")) {
        QTest::keyClick(&s.window, key);
    }

    // The peer's new cut comes in behind the others.
    s.t.page->teamLibrary().setTeams({teamWithCuts("a", 13), teamWithCuts("b", 12)});
    s.t.page->_requestRebuild();
    s.frame();
    const std::vector<QQuickItem*> after = cutSlots(s, 13);
    for (int i = 0; i < 12; ++i) {
        // The same pointer means the same item: a card made anew would lose the focus and the
        // typed text.
        EXPECT_EQ(after[i], before[i]) << "the card of cut " << i + 1 << " is kept";
    }
    EXPECT_NE(after[12], nullptr);
    EXPECT_EQ(grid->property("contentY").toDouble(), 150.0);
    EXPECT_TRUE(typed->hasActiveFocus());
    // The rebuild brings the old name from the library, which must not overwrite the text being
    // typed.
    EXPECT_EQ(typed->property("text").toString(), QStringLiteral("Finale"));

    // Return commits the name to the library. It must land on the edited cut in the new list of
    // thirteen, not bring back the old list of twelve.
    QTest::keyClick(&s.window, Qt::Key_Return);
    s.frame();
    EXPECT_EQ(s.cutNames().at(typedIndex), QStringLiteral("Finale"));
    EXPECT_EQ(s.cutNames().size(), 13);
}

TEST(CutsPanelOnScreen, RemovedCutsTakeTheirOwnCardsAway) {
    CutsScreen s;
    s.t.page->teamLibrary().setTeams({teamWithCuts("a", 300)});
    s.t.page->_requestRebuild();
    // The slots are remembered next, so they must all exist; a null among them would make the
    // comparisons below worthless.
    s.caughtUp();
    const std::vector<QQuickItem*> before = cutSlots(s, 300);

    // Cut 2 and the last 200 cuts go.
    KvoJson cuts = cutsJson(100);
    cuts.erase(cuts.begin() + 1);
    // Deleted items turn a QPointer to null. The slots may disappear at any moment after the
    // change, so plain pointers could dangle.
    std::vector<QPointer<QQuickItem>> removed;
    for (int i = 100; i < 300; ++i) {
        removed.emplace_back(before[i]);
    }
    s.t.page->teamLibrary().setTeams({teamWithCutsJson("a", cuts)});
    // No frame is drawn before the check that follows, so it sees the moment in which removed
    // slots may still exist.
    s.t.page->_requestRebuild();
    // Until they are deleted, the slots of removed cuts build nothing.
    int builtRemoved = 0;
    for (const QPointer<QQuickItem>& slot : removed) {
        if (slot && KvoHostScreenWindow::find(slot, QStringLiteral("cut-name-row"))) {
            ++builtRemoved;
        }
    }
    EXPECT_EQ(builtRemoved, 0);
    s.frame();

    const std::vector<QQuickItem*> after = cutSlots(s, 100);
    EXPECT_EQ(after[0], before[0]);
    // Behind the removed cut, every card moves up by one: index 1 now holds the item that was at
    // index 2, whose cut is "Teil 3".
    for (int i = 1; i < 99; ++i) {
        EXPECT_EQ(after[i], before[i + 1]) << "cut " << i + 2 << " keeps its card at index " << i;
    }
    // 99 cuts fill the indexes 0 to 98, so there must be no slot with index 99.
    EXPECT_EQ(after[99], nullptr);
    QQuickItem* name = KvoHostScreenWindow::find(after[1], QStringLiteral("cut-name-field-input"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->property("text").toString(), QStringLiteral("Teil 3"));
    // Each card answers to its new index when a cut is dropped on it.
    for (int i = 0; i < 4; ++i) {
        // The panel state looks cuts up by global position, so the middle of each card is mapped
        // there and not to the window. A card that kept its old index would answer one too high.
        const QPointF centre = after[i]->mapToGlobal(QPointF(after[i]->width() / 2, after[i]->height() / 2));
        EXPECT_EQ(s.panelState()->cutIndexAtGlobalPosition(centre), i);
    }
}

TEST(CutsPanelOnScreen, ACutDroppedInTheEmptySpaceMovesToTheNearestCard) {
    CutsScreen s;
    s.t.page->teamLibrary().setTeams({teamWithCuts("a", 3)});
    // Dragging cards to a new place belongs to this mode, so it is switched on before the rebuild.
    s.t.page->_cutList->_segmentReorderMode = true;
    s.t.page->_requestRebuild();
    s.frame();
    QQuickItem* first = s.item("cut-card-slot-0");
    QQuickItem* last = s.item("cut-card-slot-2");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    // The grid's empty space right of the last card of its row, at its height.
    const QQuickItem* grid = s.grid("a");
    const QPointF lastRight = last->mapToItem(grid, QPointF(last->width(), last->height() / 2));
    // The drop point lies 40 to the right of the last card; 60 of free space keeps it inside the
    // grid.
    ASSERT_LT(lastRight.x() + 60, grid->width()) << "the last row has room beside its card";
    const QPoint from = first->mapToScene(QPointF(40, 20)).toPoint();
    const QPoint to = last->mapToScene(QPointF(last->width() + 40, last->height() / 2)).toPoint();

    QTest::mousePress(&s.window, Qt::LeftButton, {}, from);
    // The pointer moves in ten steps, as a real drag does, so that the movement is recognised
    // before the release. The tenth step lands exactly on the target.
    for (int step = 1; step <= 10; ++step) {
        QTest::mouseMove(&s.window, from + (to - from) * step / 10);
    }
    QTest::mouseRelease(&s.window, Qt::LeftButton, {}, to);
    s.frame();
    // The first cut was dropped beside the last card and takes its place at the end; the other two
    // move up.
    EXPECT_EQ(s.cutNames(),
              (QStringList{QStringLiteral("Teil 2"), QStringLiteral("Teil 3"), QStringLiteral("Teil 1")}));
    // The release must also end the scrolling that a drag can start at the grid's edge.
    EXPECT_FALSE(s.panelState()->autoScrolling());
}

TEST(CutsPanelOnScreen, AStartTypedIntoACardIsShownAsMinutesAndSeconds) {
    CutsScreen s;
    // The second cut runs from 0:10 to 2:00, so a start at 1:30 is taken.
    KvoJson map = kvoTeamMap(QStringLiteral("a"), QStringLiteral("Team a"));
    map["track"] = "teams/a/main.wav";
    map["segments"] = KvoJson::parse(R"([{"name":"Intro","start":0,"end":10,"syncId":"c0"},
                                        {"name":"Stunts","start":10,"end":120,"syncId":"c1"}])");
    s.t.page->teamLibrary().setTeams({KvoTeam::fromJson(map)});
    s.t.page->_requestRebuild();
    s.frame();
    QQuickItem* slot = s.item("cut-card-slot-1");
    ASSERT_NE(slot, nullptr);
    QQuickItem* input = KvoHostScreenWindow::find(slot, QStringLiteral("cut-start-field-inline-input"));
    ASSERT_NE(input, nullptr);
    s.click(input);
    ASSERT_TRUE(input->hasActiveFocus());
    // Selecting and deleting empties the field, so the input is exactly "90".
    QMetaObject::invokeMethod(input, "selectAll");
    QTest::keyClick(&s.window, Qt::Key_Backspace);
    QTest::keyClick(&s.window, Qt::Key_9);
    QTest::keyClick(&s.window, Qt::Key_0);
    QTest::keyClick(&s.window, Qt::Key_Return);
    s.frame();
    // The plain number 90 is taken as seconds, which lies between the old start at 10 and the end
    // at 120; the field then shows it as 1:30.
    EXPECT_EQ(s.t.page->teamLibrary().currentTeam()->segments().at(1).start(), 90.0);
    EXPECT_EQ(input->property("text").toString(), QStringLiteral("1:30"));
}

TEST(CutsPanelOnScreen, RangePickerSubmitsTheStartThenTheEndEachOnItsOwn) {
    CutsScreen s;
    QQuickItem* panel = s.item("cutsPanel");
    ASSERT_NE(panel, nullptr);
    // Cut 2 runs 0:10-0:18; the picker asks for 0:50-1:10: the start lies after the old end and is
    // refused with its notice, the end is applied.
    QJSValue result = s.engine.newObject();
    result.setProperty(QStringLiteral("startText"), QStringLiteral("0:50"));
    result.setProperty(QStringLiteral("endText"), QStringLiteral("1:10"));
    // The function belongs to the QML item, so its arguments are passed as QVariant. Index 1 is
    // the second cut.
    QMetaObject::invokeMethod(panel, "_applyRangePickerResult", Q_ARG(QVariant, 1),
                              Q_ARG(QVariant, QVariant::fromValue(result)));
    const KvoSegment cut = s.t.page->teamLibrary().currentTeam()->segments().at(1);
    // The start is tested against the old end first: 50 is not before 18, so it stays at 10. The
    // end of 70 lies after that start and is taken. The two are not applied as one range.
    EXPECT_EQ(cut.start(), 10.0);
    EXPECT_EQ(cut.end(), 70.0);
    // The notice of the refused start is still shown after the end was accepted.
    EXPECT_EQ(s.t.page->shortcutNoticeText(),
              kvo::cutTimeInputIssueMessage(kvo::CutTimeInputIssue::startNotBeforeEnd));
    // A cancel changes nothing.
    QMetaObject::invokeMethod(panel, "_applyRangePickerResult", Q_ARG(QVariant, 1),
                              Q_ARG(QVariant, QVariant()));
    // An invalid QVariant stands for the cancelled picker; the end from the submission before is
    // still there.
    EXPECT_EQ(s.t.page->teamLibrary().currentTeam()->segments().at(1).end(), 70.0);
}

TEST(CutsPanelOnScreen, CutStudioLayoutsAndTheUprightPrompt) {
    {
        CutsScreen s;
        EXPECT_NE(s.item("cutsPanel"), nullptr);
        EXPECT_EQ(s.item("host-cut-studio-workspace"), nullptr);
        // In a wide window the toggle brings up the workspace with the host's timeline at the next
        // frame.
        s.t.page->_toggleHostDeckSplitMode();
        s.frame();
        EXPECT_NE(s.item("host-cut-studio-workspace"), nullptr);
        EXPECT_NE(s.item("hostCutStudioTimeline"), nullptr);
        EXPECT_EQ(s.item("cut-studio-timeline-a"), nullptr)
            << "the host never shows the panel's own timeline";
        // The workspace's timeline must be known to the capture, because the rail sets its marks
        // through it.
        EXPECT_NE(s.t.page->_cutCapture->cutStudioTimeline(), nullptr) << "the rail marks at the timeline";
    }
    {
        // Higher than wide, so the upright layout is used, which shows one panel at a time; the
        // cuts panel is chosen for it.
        CutsScreen s(600, 900);
        s.t.page->_hostPortraitPanel = KvoHostPanel::cuts;
        s.t.page->_requestRebuild();
        s.frame();
        EXPECT_NE(s.item("cutsPanel"), nullptr);
        s.t.page->_toggleHostDeckSplitMode();
        s.frame();
        // Upright, the cut studio shows the prompt to turn the device in place of the panel.
        EXPECT_EQ(s.item("cutsPanel"), nullptr);
        ASSERT_NE(s.item("cutStudioLandscapePrompt"), nullptr);
        s.click(s.item("cutStudioLandscapePromptLeave"));
        // Leaving takes effect on the page at once, before a new frame; the panel returns with the
        // frame drawn after it.
        EXPECT_FALSE(s.t.page->_hostDeckSplitMode);
        s.frame();
        EXPECT_NE(s.item("cutsPanel"), nullptr);
    }
}
