// The cuts panel's state on a real window: the drag auto-scroll on the fake clock, drops beside the
// cards, the per-team card keys and the reveal of the playing cut.
#include "cut_studio/kvo_cuts_panel_state.h"
#include "kvo_fake_clock.h"
#include "widgets/kvo_ui_clock.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// A panel of 700 x 600 at (0, 0) whose grid starts 100 below its top: eight cards of 300 x 200 in two
// columns with gaps of 14, padded 20, so the content is 20 + 4 x 200 + 3 x 14 + 20 = 882 high and
// scrolls by up to 382.
const char* const panelQml = R"(
import QtQuick
Item {
    width: 700
    height: 600
    property alias grid: grid
    property alias cards: cards
    Flickable {
        id: grid
        y: 100
        width: 700
        height: 500
        contentHeight: 882
        clip: true
        Repeater {
            id: cards
            model: 8
            Rectangle {
                x: 20 + (index % 2) * 314
                y: 20 + Math.floor(index / 2) * 214
                width: 300
                height: 200
            }
        }
    }
}
)";

struct PanelScene {
    PanelScene() {
        QQmlComponent component(&engine);
        component.setData(panelQml, QUrl());
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!root) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        window.resize(700, 600);
        root->setParentItem(window.contentItem());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        grid = qvariant_cast<QQuickItem*>(root->property("grid"));
        state.setClock(&uiClock);
        state.setPanel(root.get());
        state.setFlickable(grid);
        state.setTeamId(QStringLiteral("a"));
        registerCards();
    }

    void registerCards() {
        QObject* repeater = qvariant_cast<QObject*>(root->property("cards"));
        for (int i = 0; i < 8; ++i) {
            QQuickItem* card = nullptr;
            QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem*, card), Q_ARG(int, i));
            state.registerCard(i, card);
        }
    }

    // A point in the panel's own coordinates, as the drag reports it.
    QPointF global(double x, double y) const { return root->mapToGlobal(QPointF(x, y)); }

    double offset() const { return grid->property("contentY").toDouble(); }

    KvoFakeClock clock;
    KvoUiClock uiClock{clock};
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    QQuickItem* grid = nullptr;
    KvoCutsPanelState state;
};

} // namespace

TEST(CutsPanelState, DragNearTheTopScrollsUpUntilTheTopThenStops) {
    PanelScene scene;
    scene.grid->setProperty("contentY", 40.0);
    scene.state.setReorderMode(true);

    scene.state.handleDragUpdate(scene.global(200, 30));
    EXPECT_DOUBLE_EQ(scene.state.autoScrollDelta(), -13.5);
    EXPECT_TRUE(scene.state.autoScrolling());
    scene.clock.advance(16);
    EXPECT_DOUBLE_EQ(scene.offset(), 26.5);
    scene.clock.advance(16);
    EXPECT_DOUBLE_EQ(scene.offset(), 13);
    scene.clock.advance(16);
    EXPECT_DOUBLE_EQ(scene.offset(), 0);
    scene.clock.advance(16);
    EXPECT_FALSE(scene.state.autoScrolling());
    EXPECT_EQ(scene.clock.activeTimerCount(), 0);

    // Near the bottom it scrolls down to the end.
    scene.state.handleDragUpdate(scene.global(200, 590));
    scene.clock.advance(16 * 40);
    EXPECT_DOUBLE_EQ(scene.offset(), 382);
    EXPECT_FALSE(scene.state.autoScrolling());

    // In the middle nothing scrolls; outside reorder mode nothing either.
    scene.state.handleDragUpdate(scene.global(200, 300));
    EXPECT_FALSE(scene.state.autoScrolling());
    scene.state.setReorderMode(false);
    scene.state.handleDragUpdate(scene.global(200, 10));
    EXPECT_FALSE(scene.state.autoScrolling());
}

TEST(CutsPanelState, MissedDropMovesTheCutToTheNearestCard) {
    PanelScene scene;
    scene.state.setReorderMode(true);
    QSignalSpy reorders(&scene.state, &KvoCutsPanelState::reorderRequested);
    struct Row {
        const char* what;
        QPointF point; // panel coordinates; cards of the first row span y 120..320
        int dragged;
        int expectedTarget; // -1: no reorder
    };
    const Row rows[] = {
        {"beside the last card of the second row", {680, 420}, 0, 3},
        {"within 8 px left of the second column", {329, 200}, 0, 1},
        {"in the top padding over the first card", {30, 105}, 3, 0},
        {"on its own card", {100, 200}, 0, -1},
        {"33 px outside the panel", {-33, 200}, 1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        reorders.clear();
        scene.state.handleDragUpdate(scene.global(row.point.x(), row.point.y()));
        scene.state.handleDragMissed(row.dragged);
        EXPECT_FALSE(scene.state.autoScrolling());
        if (row.expectedTarget < 0) {
            EXPECT_EQ(reorders.count(), 0);
        } else {
            ASSERT_EQ(reorders.count(), 1);
            EXPECT_EQ(reorders[0][0].toInt(), row.dragged);
            EXPECT_EQ(reorders[0][1].toInt(), row.expectedTarget);
        }
    }
    // A missed drop with no drag position reorders nothing.
    reorders.clear();
    scene.state.handleDragMissed(2);
    EXPECT_EQ(reorders.count(), 0);
}

TEST(CutsPanelState, AnotherTeamForgetsTheCardsAndRevealsItsPlayingCut) {
    PanelScene scene;
    EXPECT_EQ(scene.state.cardKeys(), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    scene.state.setTeamId(QStringLiteral("a"));
    EXPECT_EQ(scene.state.cardKeys().size(), 8);

    QSignalSpy reveals(&scene.state, &KvoCutsPanelState::revealRequested);
    scene.state.setTeamId(QStringLiteral("b"));
    EXPECT_TRUE(scene.state.cardKeys().isEmpty());
    // Registered again in the order the new team builds them.
    QObject* repeater = qvariant_cast<QObject*>(scene.root->property("cards"));
    for (int i : {6, 2, 0}) {
        QQuickItem* card = nullptr;
        QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem*, card), Q_ARG(int, i));
        scene.state.registerCard(i, card);
    }
    EXPECT_EQ(scene.state.cardKeys(), (QList<int>{6, 2, 0}));

    // The third card (top 234 in the content) shown 0.2 of the way down the 500 high grid:
    // 234 - 0.2 x (500 - 200) = 174.
    scene.state.setActiveCutIndex(2);
    EXPECT_TRUE(reveals.wait(5000));
    ASSERT_EQ(reveals.count(), 1);
    EXPECT_DOUBLE_EQ(reveals[0][0].toDouble(), 174);
    // The seventh (top 662) would need 602: clamped to the end of the content.
    scene.state.setActiveCutIndex(6);
    EXPECT_TRUE(reveals.wait(5000));
    EXPECT_DOUBLE_EQ(reveals.last()[0].toDouble(), 382);
    // The first card: 20 - 0.2 x 300 = -40, clamped to the top.
    scene.state.setActiveCutIndex(0);
    EXPECT_TRUE(reveals.wait(5000));
    EXPECT_DOUBLE_EQ(reveals.last()[0].toDouble(), 0);
    // No playing cut: nothing to reveal.
    scene.state.setActiveCutIndex(-1);
    EXPECT_TRUE(std::isnan(scene.state.revealOffset()));
}

TEST(CutsPanelState, ACardThatMovesToAnotherIndexLeavesItsOldKey) {
    PanelScene scene;
    QObject* repeater = qvariant_cast<QObject*>(scene.root->property("cards"));
    const auto card = [&](int i) {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
        return item;
    };
    // Cut 4 is removed: its card reports no index, the cards behind it move up by one.
    scene.state.registerCard(-1, card(3));
    for (int i = 4; i < 8; ++i) {
        scene.state.registerCard(i - 1, card(i));
    }
    EXPECT_EQ(scene.state.cardKeys(), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7})) << "keys stay, no key for -1";
    // The last card answers to its new index only: index 7 has no card any more.
    scene.state.setActiveCutIndex(7);
    EXPECT_TRUE(std::isnan(scene.state.revealOffset()));
    scene.state.setActiveCutIndex(6);
    EXPECT_DOUBLE_EQ(scene.state.revealOffset(), 382);
    // A drop on the removed cut's card, which is still on screen until it is deleted, lands on a
    // card that is shown for a cut.
    const QPointF removedCentre = card(3)->mapToGlobal(QPointF(150, 100));
    const int target = scene.state.cutIndexAtGlobalPosition(removedCentre);
    EXPECT_GE(target, 0);
    EXPECT_LE(target, 6);
}
