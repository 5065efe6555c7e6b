/*
 * Boots a desktop page on a test clock and checks what it shows at exact moments. The fixture
 * writes a state file, attaches a fake window and restarts the page with booting switched on; each
 * test then moves time forward in small steps to both sides of a wait. Preferences and the
 * environment variable have to be in place before the start, since they decide the window call,
 * the intro and the start view. The last tests take the page away in the middle of the boot, once
 * by disposing it and once by deleting it.
 */
#include "kvo_fake_window.h"
#include "kvo_test_page.h"
#include "stage/kvo_brimlo_mode.h"
#include "store/kvo_team_library.h"

#include <QFileInfo>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>

namespace {

QByteArray stateWithTeam(const char* id, const char* name) {
    return kvoJsonIndented(KvoJson::object(
        {{"teams", KvoJson::array({kvoTeamMap(QString::fromLatin1(id), QString::fromLatin1(name))})},
         {"currentId", id}}));
}

// Records the boot steps as the page shows them.
struct StepRecorder {
    // The page is also the context object of the connection, so the connection ends with the page.
    // The recorder itself has to live as long as signals can arrive.
    explicit StepRecorder(KorvantoDesktopPageState& page) {
        QObject::connect(&page, &KorvantoDesktopPageState::stateChanged, &page, [this, &page]() {
            const QString step =
                page._bootStepText + QStringLiteral(" ") + QString::number(page._bootProgress);
            // A signal that leaves text and progress as they were adds no entry, so the list shows
            // changes of step and not the number of signals. Progress is appended as a plain
            // number: 0.18 stays "0.18" and 1.0 becomes "1".
            if (steps.isEmpty() || steps.last() != step) {
                steps << step;
            }
        });
    }
    QStringList steps;
};

// A page whose state file holds one team, booted from its set-up.
struct BootFixture {
    BootFixture() {
        // The file has to be there before start(), because the boot loads its teams from it.
        kvoWriteFileBytes(t.stateFile(), stateWithTeam("t1", "Blau"));
        window = std::make_unique<KvoFakeWindow>(t.channels);
    }
    void start() {
        t.boot = true;
        t.restart();
        // Connected after the restart, because it must listen to the page that the restart made.
        // Steps shown before this point are not recorded.
        recorder = std::make_unique<StepRecorder>(*t.page);
    }
    KvoTestPage t;
    std::unique_ptr<KvoFakeWindow> window;
    std::unique_ptr<StepRecorder> recorder;
};

} // namespace

TEST(DesktopPageBoot, RunsItsStepsInOrderAndLoadsTheLibrary) {
    // The value "1" says the intro has already been played, so the boot runs without the overlay
    // and its extra wait.
    KvoScopedEnv nativeIntro("KVO_NATIVE_INTRO_PLAYED", QStringLiteral("1"));
    BootFixture f;
    f.start();
    kvoSettle();
    EXPECT_EQ(f.window->calls, QStringList{QStringLiteral("setFullscreen(true)")});
    EXPECT_EQ(f.t.page->_bootStepText, QStringLiteral("Korvanto wird vorbereitet..."))
        << "the window gets 180 ms to settle before the steps";
    EXPECT_TRUE(f.t.page->_desktopSettingsLoaded);

    // 170 ms and then 10 ms bracket the wait of 180 ms: the old text must still stand just before
    // the limit, and all steps must have run once it is reached.
    kvoRunFor(f.t, 170);
    EXPECT_EQ(f.t.page->_bootStepText, QStringLiteral("Korvanto wird vorbereitet..."));
    kvoRunFor(f.t, 10);
    // The comparison starts at the first step after the wait, so entries recorded while the window
    // settled do not matter.
    EXPECT_EQ(
        f.recorder->steps.mid(f.recorder->steps.indexOf(QStringLiteral("Runtime wird gesucht... 0.18"))),
        (QStringList{
            QStringLiteral("Runtime wird gesucht... 0.18"), QStringLiteral("Server wird gestartet... 0.42"),
            QStringLiteral("Teamdaten werden geladen... 0.74"), QStringLiteral("Korvanto ist bereit 1")}));
    ASSERT_EQ(f.t.page->teamLibrary().teams().size(), 1);
    EXPECT_EQ(f.t.page->teamLibrary().teams().first().name(), QStringLiteral("Blau"));
    EXPECT_TRUE(kvoLogsContain(*f.t.page, QStringLiteral("Korvanto ist bereit")));
    EXPECT_TRUE(kvoLogsContain(*f.t.page, QStringLiteral("Keine externe Web-Runtime gefunden")));
    EXPECT_FALSE(f.t.page->_bootDone) << "ready is held for 250 ms";

    // The same bracket for the hold of 250 ms: not done at 240, done at 250. From the start that
    // makes 180 + 250 = 430 ms.
    kvoRunFor(f.t, 240);
    EXPECT_FALSE(f.t.page->_bootDone);
    kvoRunFor(f.t, 10);
    EXPECT_TRUE(f.t.page->_bootDone);
    EXPECT_FALSE(f.t.page->_brimlo->_competitionMode);
    EXPECT_FALSE(f.t.page->_startupIntroShowing);
}

// The start view Brimlo opens the stage at the end of the boot and prepares its show track.
TEST(DesktopPageBoot, WindowStepFollowsTheFullscreenSettingAndBrimloStartOpensTheStage) {
    KvoScopedEnv nativeIntro("KVO_NATIVE_INTRO_PLAYED", QStringLiteral("1"));
    BootFixture f;
    // Set before start(), so the page finds both values when it boots.
    f.t.preferences->setBool(QStringLiteral("kvo_startup_fullscreen_enabled"), false);
    f.t.preferences->setString(QStringLiteral("kvo_startup_view"), QStringLiteral("brimlo"));
    f.start();
    kvoSettle();
    // The library's load waits for its save, written on the worker.
    ASSERT_TRUE(kvoSettleLocalSaves(*f.t.page));
    kvoSettle();
    EXPECT_EQ(f.window->calls, QStringList{QStringLiteral("setMaximized(true)")});
    EXPECT_EQ(f.t.page->_bootStepText, QStringLiteral("Korvanto ist bereit")) << "no wait after maximising";
    // Without the wait for fullscreen, the hold of 250 ms is the only time this boot needs.
    kvoRunFor(f.t, 250);
    EXPECT_TRUE(f.t.page->_bootDone);
    EXPECT_TRUE(f.t.page->_brimlo->_competitionMode);
    EXPECT_FALSE(f.t.page->_brimlo->_competitionLeftForCuts);
    EXPECT_EQ(f.t.page->_brimlo->_competitionPrepareGeneration, 1);
    EXPECT_TRUE(kvoLogsContain(*f.t.page, QStringLiteral("Startansicht Brimlo geöffnet")));
}

// The intro shows only if it is enabled, the variable is not exactly "1" and the start view is not
// Brimlo. "yes" therefore counts as not played.
TEST(DesktopPageBoot, IntroDecision) {
    struct Case {
        const char* name;
        const char* nativeIntroPlayed; // nullptr: unset
        bool introEnabled;
        const char* startView;
        bool introShows;
    };
    const Case cases[] = {
        {"runner played it", "1", true, "", false},       {"no runner", nullptr, true, "", true},
        {"other value", "yes", true, "", true},           {"switched off", nullptr, false, "", false},
        {"Brimlo start", nullptr, true, "brimlo", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KvoScopedEnv nativeIntro("KVO_NATIVE_INTRO_PLAYED",
                                 QString::fromLatin1(c.nativeIntroPlayed ? c.nativeIntroPlayed : ""));
        // An unset variable is a case of its own, not the same as an empty one, so it is removed
        // after the scoped set.
        if (!c.nativeIntroPlayed) {
            qunsetenv("KVO_NATIVE_INTRO_PLAYED");
        }
        BootFixture f;
        f.t.preferences->setBool(QStringLiteral("kvo_startup_intro_enabled"), c.introEnabled);
        f.t.preferences->setString(QStringLiteral("kvo_startup_view"), QString::fromLatin1(c.startView));
        f.start();
        // After 180 ms the paths part: without an intro the steps have already run to ready, with
        // one they have not begun.
        kvoRunFor(f.t, 180);
        EXPECT_EQ(f.t.page->_startupIntroShowing, c.introShows);
        if (c.introShows) {
            ASSERT_TRUE(f.t.page->_startupIntroFile.has_value());
            EXPECT_TRUE(QFileInfo(*f.t.page->_startupIntroFile).isFile())
                << "the packed video, copied to the data folder";
            // The steps wait 1200 ms under the overlay.
            kvoRunFor(f.t, 1190);
            EXPECT_EQ(f.t.page->_bootStepText, QStringLiteral("Korvanto wird vorbereitet..."));
            // The steps begin at 180 + 1200 = 1380 ms and the boot is done 250 ms later, at 1630
            // ms, with the overlay still up.
            kvoRunFor(f.t, 10);
            EXPECT_NE(f.t.page->_bootStepText, QStringLiteral("Korvanto wird vorbereitet..."));
            kvoRunFor(f.t, 250);
            EXPECT_TRUE(f.t.page->_bootDone);
            EXPECT_TRUE(f.t.page->_startupIntroShowing) << "the intro's own end closes it";
            // No video plays to its end in this test, so the end is called by hand. It must also
            // clear the file path, not just hide the overlay.
            f.t.page->_finishStartupIntro();
            EXPECT_FALSE(f.t.page->_startupIntroShowing);
            EXPECT_TRUE(f.t.page->_startupIntroDone);
            EXPECT_FALSE(f.t.page->_startupIntroFile.has_value());
        } else {
            EXPECT_EQ(f.t.page->_bootStepText, QStringLiteral("Korvanto ist bereit"));
            kvoRunFor(f.t, 250);
            EXPECT_TRUE(f.t.page->_bootDone);
        }
    }
}

TEST(DesktopPageBoot, APageRemovedDuringTheBootChangesNothingOnScreen) {
    KvoScopedEnv nativeIntro("KVO_NATIVE_INTRO_PLAYED", QStringLiteral("1"));
    BootFixture f;
    f.start();
    kvoSettle();
    // Disposing leaves the object alive, so its fields can still be read below.
    f.t.page->dispose();
    // 500 ms is past the 430 ms a full boot takes, so a boot that went on would have changed the
    // text, the progress and the done flag.
    kvoRunFor(f.t, 500);
    EXPECT_FALSE(f.t.page->_bootDone);
    EXPECT_EQ(f.t.page->_bootStepText, QStringLiteral("Korvanto wird vorbereitet..."));
    EXPECT_DOUBLE_EQ(f.t.page->_bootProgress, 0.08);
}

TEST(DesktopPageBoot, APageDeletedWhileTheBootWaitsIsNotTouchedAgain) {
    KvoScopedEnv nativeIntro("KVO_NATIVE_INTRO_PLAYED", QStringLiteral("1"));
    BootFixture f;
    f.start();
    kvoSettle();
    ASSERT_EQ(f.t.clock.activeTimerCount(), 2)
        << "the page clock and the boot's 180 ms wait (Pellar's discovery waits for the boot's end)";
    // Deleting the page must remove both timers at once; one left over could fire into freed
    // memory when the clock moves on.
    f.t.page.reset();
    EXPECT_EQ(f.t.clock.activeTimerCount(), 0) << "the boot ended at its wait with the page";
    kvoRunFor(f.t, 500); // under ASan a use of the deleted page fails here
}
