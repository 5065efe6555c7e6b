// Brimlo on the host screen: the Brimlo buttons put the stage view in place of the body, and the
// back requests (Escape, the mouse's back button) ask before the stage is left.
#include "audio/kvo_host_playback.h"
#include "kvo_host_screen_window.h"
#include "kvo_task_wait.h"

#include "kvo_audio_fixtures.h"
#include "main/kvo_keyboard_shortcuts.h"
#include "server/kvo_host_server.h"
#include "main/desktop_page_brimlo.h"
#include "stage/kvo_brimlo_mode.h"
#include "stage/kvo_competition_play_press.h"
#include "stage/kvo_competition_sheets.h"
#include "stage/kvo_host_stage_model.h"
#include "store/kvo_paths.h"
#include "store/kvo_team_library.h"

#include <QDir>
#include <QFileInfo>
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

// One team whose show track is a generated ten seconds of sine in the page's library.
bool brimloOnScreenShowTrack(KvoTestPage& t) {
    const QString path = QDir::cleanPath(kvoDataRoot() + QStringLiteral("/library/teams/a/a.wav"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    const KvoAudioFormat format = t.engine->format();
    const QString error =
        kvoWriteAudioFile(path, *kvoSinePcm(format, kvoMsToFrames(10'000, format.sampleRate), 440.0, 0.3));
    EXPECT_EQ(error, QString());
    KvoJson team = kvoTeamMap(QStringLiteral("a"), QStringLiteral("Team A"));
    team["track"] = "teams/a/a.wav";
    t.page->teamLibrary().setTeams({KvoTeam::fromJson(team)});
    t.page->teamLibrary().setCurrentId(QStringLiteral("a"));
    return error.isEmpty();
}

// The warnings of the stage's play button written while it lives.
class KvoStageButtonWarnings {
public:
    KvoStageButtonWarnings() {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&KvoStageButtonWarnings::capture);
        s_previous = m_previous;
    }
    ~KvoStageButtonWarnings() { qInstallMessageHandler(m_previous); }
    KvoStageButtonWarnings(const KvoStageButtonWarnings&) = delete;
    KvoStageButtonWarnings& operator=(const KvoStageButtonWarnings&) = delete;
    const QStringList& lines() const { return s_lines; }

private:
    static void capture(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (text.contains(QStringLiteral("Stage-Taste"))) {
            s_lines.append(text);
        }
        if (s_previous) {
            s_previous(type, context, text);
        }
    }
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
    QtMessageHandler m_previous = nullptr;
};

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

    s.t.page->_brimlo->_enterCompetitionMode();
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
    s.t.page->_brimlo->_enterCompetitionMode();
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

// A finger holds the stage's play button (the sound check runs) when a remote's command takes the
// stage view away. The cue still ends (the track stops, back at its start) without a failing call
// into the gone view, and the next stage shows no running cue.
TEST(BrimloOnScreen, ACueHeldWhileARemoteTakesTheStageAwayStillEnds) {
    for (const char* action : {"open_cuts", "exit_brimlo"}) {
        SCOPED_TRACE(action);
        KvoHostScreenWindow s;
        ASSERT_NE(s.root, nullptr);
        ASSERT_TRUE(brimloOnScreenShowTrack(s.t));
        KorvantoDesktopPageState& page = *s.t.page;
        const auto remote = [&page](const char* name) {
            KvoJson command = KvoJson::object();
            command["action"] = name;
            kvoWait(page.hostServer()._executeRemoteCommand(command));
        };
        remote("enter_brimlo");
        ASSERT_TRUE(KvoHostScreenWindow::until([&]() { return page._brimlo->_competitionTrackReady(); }));
        s.frame();
        QQuickItem* area = s.item("competition-play-button-area");
        ASSERT_NE(area, nullptr);
        const QPoint centre = area->mapToScene(QPointF(area->width() / 2, area->height() / 2)).toPoint();

        const KvoStageButtonWarnings warnings;
        QTest::mousePress(&s.window, Qt::LeftButton, {}, centre);
        s.t.clock.advance(KvoCompetitionPlayPress::holdMs);
        ASSERT_TRUE(KvoHostScreenWindow::until([&]() {
            return page._brimlo->_competitionCueActive && page.hostPlayback().state()._mainPlaying;
        }));

        remote(action);
        s.frame();
        EXPECT_EQ(s.item("competition-player-view"), nullptr);
        // The gone view is deleted at the next turn of the application's event loop, which the
        // test's loop turns do not stand in for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::mouseRelease(&s.window, Qt::LeftButton, {}, centre);
        EXPECT_TRUE(KvoHostScreenWindow::until([&]() {
            return !page._brimlo->_competitionCueActive && !page.hostPlayback().state()._mainPlaying &&
                   page.hostPlayback().state()._mainPosition == 0;
        })) << "cue "
            << page._brimlo->_competitionCueActive << ", playing "
            << page.hostPlayback().state()._mainPlaying;
        kvoSettle();
        EXPECT_EQ(warnings.lines(), QStringList());

        remote("enter_brimlo");
        s.frame();
        QQuickItem* status = s.item("competition-play-button-status");
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->property("text").toString(), QStringLiteral("Stage ready"));
        remote("exit_brimlo");
    }
}
