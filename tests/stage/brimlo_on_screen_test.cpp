// Brimlo on the host screen: the Brimlo buttons put the stage view in place of the body, and the
// back requests (Escape, the mouse's back button) ask before the stage is left.
#include "kvo_host_screen_window.h"
#include "kvo_task_wait.h"

#include "main/kvo_keyboard_shortcuts.h"
#include "stage/desktop_page_brimlo.h"
#include "stage/kvo_competition_sheets.h"

#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Answers every exit question with `leave` and counts them.
class KvoAnsweringStageSheets final : public KvoCompetitionSheets {
public:
    bool leave = true;
    int exitQuestions = 0;
    QCoro::Task<std::optional<QString>> chooseTeam(QList<KvoTeam>, std::optional<QString>) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<bool>> confirmExit(bool) override {
        ++exitQuestions;
        co_return leave;
    }
};

bool brimloOnScreenVisible(QQuickItem* item) {
    return item && item->isVisible();
}

} // namespace

TEST(BrimloOnScreen, TheBrimloButtonsShowTheStageInPlaceOfTheBody) {
    struct Case {
        const char* name;
        int width;
        int height;
        const char* button;
        const char* layout;
    };
    const Case cases[] = {
        {"desktop player panel", 1600, 900, "playerPanelBrimloButton", "hostDesktopLayout"},
        {"upright touch player panel", 600, 900, "touchPlayerPanelBrimloButton", "hostTouchPortraitLayout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KvoHostScreenWindow s(c.width, c.height);
        ASSERT_NE(s.root, nullptr);
        s.frame();
        EXPECT_EQ(s.item("competition-player-view"), nullptr);
        EXPECT_TRUE(brimloOnScreenVisible(s.item(c.layout)));
        s.click(s.item(c.button));
        EXPECT_TRUE(s.t.page->_competitionMode());
        s.frame();
        EXPECT_TRUE(brimloOnScreenVisible(s.item("competition-player-view")));
        EXPECT_FALSE(brimloOnScreenVisible(s.item(c.layout)));
    }
}

TEST(BrimloOnScreen, EscapeAndTheMouseBackButtonAskBeforeLeaving) {
    KvoHostScreenWindow s;
    ASSERT_NE(s.root, nullptr);
    KvoAnsweringStageSheets sheets;
    kvoSetDesktopPageBrimloSheets(*s.t.page->_brimlo, &sheets);

    // Off stage, Escape is nobody's.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(s.t.page->_handleKeyboardEvent(escape));
    EXPECT_EQ(sheets.exitQuestions, 0);

    s.t.page->_enterCompetitionMode();
    sheets.leave = false;
    EXPECT_TRUE(s.t.page->_handleKeyboardEvent(escape));
    EXPECT_EQ(sheets.exitQuestions, 1);
    EXPECT_TRUE(s.t.page->_competitionMode()) << "answered: stay";

    s.frame();
    sheets.leave = true;
    QQuickItem* back = s.item("hostStageBack");
    ASSERT_NE(back, nullptr);
    const QPoint centre = back->mapToScene(QPointF(back->width() / 2, back->height() / 2)).toPoint();
    QTest::mouseClick(&s.window, Qt::BackButton, {}, centre);
    EXPECT_EQ(sheets.exitQuestions, 2);
    EXPECT_FALSE(s.t.page->_competitionMode());
    s.frame();
    EXPECT_EQ(s.item("competition-player-view"), nullptr);
    kvoSetDesktopPageBrimloSheets(*s.t.page->_brimlo, nullptr);
}

// The stage's menu sheet lies over the page like a dialog: while it is open, Escape is the sheet's
// (it closes it) and does not ask to leave the stage.
TEST(BrimloOnScreen, EscapeWithTheStageMenuOpenIsTheMenus) {
    KvoHostScreenWindow s;
    ASSERT_NE(s.root, nullptr);
    KvoAnsweringStageSheets sheets;
    sheets.leave = false;
    kvoSetDesktopPageBrimloSheets(*s.t.page->_brimlo, &sheets);
    QQuickItem* layer = s.root.get();
    s.t.page->setOpenOverlayCounter([layer]() { return kvoOpenOverlayCount(nullptr, layer); });
    s.t.page->_enterCompetitionMode();
    s.frame();
    // What the menu button runs.
    ASSERT_TRUE(QMetaObject::invokeMethod(s.item("competition-player-view"), "_openMenu"));
    s.frame();
    const auto menuSheet = [&]() {
        return KvoHostScreenWindow::find(s.window.contentItem(), QStringLiteral("competition-menu-sheet"));
    };
    ASSERT_NE(menuSheet(), nullptr);

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(s.t.page->_handleKeyboardEvent(escape));
    EXPECT_EQ(sheets.exitQuestions, 0);
    QTest::keyClick(&s.window, Qt::Key_Escape); // reaches the sheet
    EXPECT_TRUE(KvoHostScreenWindow::until([&]() { return menuSheet() == nullptr; }));
    EXPECT_TRUE(s.t.page->_handleKeyboardEvent(escape));
    EXPECT_EQ(sheets.exitQuestions, 1);
    s.t.page->setOpenOverlayCounter({});
    kvoSetDesktopPageBrimloSheets(*s.t.page->_brimlo, nullptr);
}
