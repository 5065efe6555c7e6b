// The stage's team sheet shown on a dialog layer of a real window: its caller awaits the chosen id,
// or nothing when the sheet is dismissed.
#include "kvo_task_wait.h"

#include "stage/kvo_quick_competition_sheets.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// Only the id and the name are set; every other field keeps the default of KvoTeam::Fields.
KvoTeam team(const char* id, const char* name) {
    KvoTeam::Fields fields;
    fields.id = QString::fromLatin1(id);
    fields.name = QString::fromUtf8(name);
    return KvoTeam(fields);
}

// The first item of that name below root in the visual tree (the cards are made by a repeater).
QQuickItem* itemNamed(QQuickItem* root, const QString& name) {
    // A null root simply finds nothing. Lookups can therefore be chained, as in
    // itemNamed(w.sheetView(), ...), even when no sheet is on the layer.
    if (!root) {
        return nullptr;
    }
    if (root->objectName() == name) {
        return root;
    }
    // The search goes depth first: a child's whole subtree is searched before its next sibling. It
    // follows childItems(), not QObject children, because a repeater's cards hang in the visual
    // tree beside it.
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = itemNamed(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// The point is in the item's own coordinates, and a negative x stands for the centre: an item of
// 200 x 100 is clicked at (100, 50). A null item fails the test but returns only from this
// function, so the calling test runs on.
void click(QQuickWindow& window, QQuickItem* item, QPointF at = {-1, -1}) {
    ASSERT_NE(item, nullptr);
    const QPointF local = at.x() < 0 ? QPointF(item->width() / 2, item->height() / 2) : at;
    QTest::mouseClick(&window, Qt::LeftButton, {}, item->mapToScene(local).toPoint());
}

// A window whose content holds a layer made by the engine (views are made in its context).
struct SheetWindow {
    // Members are destroyed in reverse order: the sheets and the window go first, then the layer,
    // and the engine last. The item the engine created is thus gone before its engine. Keep this
    // order when adding members.
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> layer;
    QQuickWindow window;
    KvoQuickCompetitionSheets sheets;

    SheetWindow(int width, int height) {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        // The component comes from inline data, so create() can run at once without waiting for a
        // load. The item has no parent yet; its anchors take effect when setParentItem() below
        // puts it into the window's content, and it then follows the window's size.
        component.setData("import QtQuick\nItem { anchors.fill: parent }", QUrl());
        layer.reset(qobject_cast<QQuickItem*>(component.create()));
        window.resize(width, height);
        layer->setParentItem(window.contentItem());
        window.show();
        // The sheets get a bare pointer; the unique_ptr above stays the owner of the layer.
        sheets.setDialogLayer(layer.get());
    }
    // Searches the layer afresh on each call and keeps no pointer, so it gives null once the sheet
    // is gone. The first test relies on this after the sheet closes.
    QQuickItem* sheetView() {
        return itemNamed(layer.get(), QStringLiteral("competition-team-sheet-dialog"));
    }
};

// An empty id can mean that the sheet was dismissed or that it is still open; done tells the two
// apart.
struct Answer {
    bool done = false;
    std::optional<QString> id;
};

// A QCoro task starts running when it is called and goes on until its first real wait. The sheet
// is therefore already on the layer when collect() returns, and the tests can look for it at once.
// The Answer is written through a pointer and must outlive the task; done is set last, so it
// implies that id is final.
QCoro::Task<> collect(QCoro::Task<std::optional<QString>> task, Answer* answer) {
    answer->id = co_await std::move(task);
    answer->done = true;
}

const QList<KvoTeam> threeTeams = {team("a", "Sparkles"), team("b", "  "), team("c", "Comets Senior Elite")};

TEST(QuickCompetitionSheets, ATappedCardClosesTheSheetWithItsTeam) {
    SheetWindow w(1280, 720);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    Answer answer;
    // The task is kept in a variable so that the test can operate the sheet while its caller still
    // waits, and wait for the end afterwards.
    QCoro::Task<> waiting = collect(w.sheets.chooseTeam(threeTeams, QStringLiteral("c")), &answer);
    QQuickItem* view = w.sheetView();
    ASSERT_NE(view, nullptr);
    w.window.grabWindow(); // lays the sheet out
    QQuickItem* current = itemNamed(view, QStringLiteral("competition-team-card-c"));
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->property("selected").toBool());
    EXPECT_FALSE(itemNamed(view, QStringLiteral("competition-team-card-a"))->property("selected").toBool());
    // A blank name shows "Unbenannt"; the landscape window lays the cards out in a grid of three.
    QQuickItem* blank = itemNamed(view, QStringLiteral("competition-team-card-b"));
    EXPECT_EQ(blank->property("label").toString(), QStringLiteral("Unbenannt"));
    EXPECT_TRUE(blank->property("grid").toBool());
    EXPECT_EQ(itemNamed(view, QStringLiteral("competition-team-sheet"))->property("columns").toInt(), 3);
    EXPECT_FALSE(answer.done);

    // The sheet was opened with "c" as the current team, so tapping "a" shows that the answer is
    // the tapped card's id and not the id passed in.
    click(w.window, itemNamed(view, QStringLiteral("competition-team-card-a")));
    kvoWait(std::move(waiting));
    EXPECT_EQ(answer.id, std::optional<QString>(QStringLiteral("a")));
    // Deletions requested with deleteLater() wait for an event of their own. Sending these events
    // here makes them happen now; otherwise a closed view could still be found below the layer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w.sheetView(), nullptr);
}

TEST(QuickCompetitionSheets, AnyOtherCloseReturnsNothing) {
    for (const char* how : {"outside", "escape"}) {
        SheetWindow w(600, 900);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
        Answer answer;
        // With no teams and no current id the sheet still opens, shows its empty text and waits to
        // be closed.
        QCoro::Task<> waiting = collect(w.sheets.chooseTeam({}, std::nullopt), &answer);
        QQuickItem* view = w.sheetView();
        ASSERT_NE(view, nullptr) << how;
        w.window.grabWindow();
        QQuickItem* empty = itemNamed(view, QStringLiteral("competition-team-sheet-empty"));
        ASSERT_NE(empty, nullptr);
        EXPECT_TRUE(empty->isVisible());
        EXPECT_EQ(empty->property("text").toString(), QStringLiteral("Keine Teams geladen."));
        // The window is 600 x 900, so the card is 0.78 * 900 = 702 high and starts at y = 198; the
        // point at y = 40 lies above it. The default centre, y = 450 for an item filling the
        // window, would land on the card.
        if (QByteArray(how) == "outside") {
            // Above the card, which sits at the bottom (0.78 of the height in portrait).
            click(w.window, itemNamed(view, QStringLiteral("competition-sheet-outside")), QPointF(300, 40));
        } else {
            QTest::keyClick(&w.window, Qt::Key_Escape);
        }
        kvoWait(std::move(waiting));
        EXPECT_TRUE(answer.done) << how;
        EXPECT_EQ(answer.id, std::nullopt) << how;
    }
}

TEST(QuickCompetitionSheets, ATapOnTheCardItselfDoesNotClose) {
    SheetWindow w(600, 900);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    Answer answer;
    QCoro::Task<> waiting = collect(w.sheets.chooseTeam(threeTeams, std::nullopt), &answer);
    w.window.grabWindow();
    QQuickItem* card = itemNamed(w.sheetView(), QStringLiteral("competition-sheet-card"));
    // The point is 10 above the card's lower edge and not in its centre, where a team's card may
    // lie that would close the sheet with an answer.
    click(w.window, card, QPointF(card->width() / 2, card->height() - 10));
    EXPECT_FALSE(answer.done);
    // In portrait one column, not a grid.
    EXPECT_FALSE(
        itemNamed(w.sheetView(), QStringLiteral("competition-team-card-a"))->property("grid").toBool());
    // The sheet is still open here. Escape ends the task while answer and w, which it uses, still
    // exist.
    QTest::keyClick(&w.window, Qt::Key_Escape);
    kvoWait(std::move(waiting));
    EXPECT_EQ(answer.id, std::nullopt);
}

// Without a layer nothing can be shown or tapped, so both calls must end on their own with
// nothing; a caller awaiting them would otherwise wait forever.
TEST(QuickCompetitionSheets, WithoutALayerTheSheetEndsAsDismissed) {
    KvoQuickCompetitionSheets sheets;
    EXPECT_EQ(kvoWait(sheets.chooseTeam(threeTeams, QStringLiteral("a"))), std::nullopt);
    EXPECT_EQ(kvoWait(sheets.confirmExit(true)), std::nullopt);
}

// The exit question: its texts follow whether the music played, and each way of closing answers.
TEST(QuickCompetitionSheets, TheExitQuestionAnswersByItsButtons) {
    // The expected answer has three values: true for the confirm button, false for the keep
    // button, and nothing when the question is closed without a choice.
    struct Case {
        bool playing;
        const char* press;
        std::optional<bool> answer;
        const char* title;
        const char* keep;
        const char* confirm;
    };
    const Case cases[] = {
        {true, "competition-exit-confirm", true, "Aktive Wiedergabe läuft", "Weiter abspielen",
         "Pausieren & schließen"},
        {true, "competition-exit-keep", false, "Aktive Wiedergabe läuft", "Weiter abspielen",
         "Pausieren & schließen"},
        {false, "competition-exit-confirm", true, "Brimlo verlassen?", "Abbrechen", "Zurück zu Training"},
        {false, "escape", std::nullopt, "Brimlo verlassen?", "Abbrechen", "Zurück zu Training"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press);
        SheetWindow w(1280, 720);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
        // The outer optional is empty until the task has ended, the inner one is the answer
        // itself. After Escape the outer one is set and holds an empty inner one, which differs
        // from a question still open.
        std::optional<std::optional<bool>> answer;
        // The lambda captures nothing and takes all it needs as parameters: a coroutine's captures
        // live in the lambda object, not in the coroutine. What the parameters refer to lives
        // until the end of this loop pass, after the task has been awaited.
        auto ask = [](KvoQuickCompetitionSheets& sheets, bool playing,
                      std::optional<std::optional<bool>>* into) -> QCoro::Task<> {
            *into = co_await sheets.confirmExit(playing);
        };
        QCoro::Task<> waiting = ask(w.sheets, c.playing, &answer);
        QQuickItem* view = itemNamed(w.layer.get(), QStringLiteral("competition-exit-dialog"));
        ASSERT_NE(view, nullptr);
        w.window.grabWindow();
        EXPECT_EQ(itemNamed(view, QStringLiteral("competition-exit-title"))->property("text").toString(),
                  QString::fromUtf8(c.title));
        EXPECT_EQ(itemNamed(view, QStringLiteral("competition-exit-keep"))->property("label").toString(),
                  QString::fromUtf8(c.keep));
        EXPECT_EQ(itemNamed(view, QStringLiteral("competition-exit-confirm"))->property("label").toString(),
                  QString::fromUtf8(c.confirm));
        // "escape" is a key press; the other values of press are object names of buttons.
        if (QByteArray(c.press) == "escape") {
            QTest::keyClick(&w.window, Qt::Key_Escape);
        } else {
            click(w.window, itemNamed(view, QString::fromUtf8(c.press)));
        }
        kvoWait(std::move(waiting));
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, c.answer);
    }
}

} // namespace
