/*
 * Drives the press logic of the competition play button, which has to tell a tap that plays from a
 * hold that runs a cue, and has to end a started cue exactly once however the press ends. Time
 * comes from a fake clock that the tests advance, and deferred calls run when a test lets the
 * frame end. Callbacks leave their names in a JavaScript list, so the tests compare both which
 * calls were made and their order. The last test sends the cue's end to a stage model instead of
 * the script.
 */
#include "stage/kvo_competition_play_press.h"
#include "stage/kvo_host_stage_model.h"

#include "kvo_fake_clock.h"
#include "kvo_test_page.h"
#include "stage/kvo_brimlo_mode.h"
#include "widgets/kvo_ui_clock.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Callbacks are JavaScript functions that write their name into the engine's list `calls`.
class PlayPressTest : public ::testing::Test {
protected:
    // Starts each test with a button that has all three callbacks and no stage.
    PlayPressTest() : uiClock(clock) {
        engine.globalObject().setProperty(QStringLiteral("calls"), engine.newArray());
        press = std::make_unique<KvoCompetitionPlayPress>();
        press->setClock(&uiClock);
        press->setPlayCallback(recorder(QStringLiteral("play")));
        press->setCueStartCallback(recorder(QStringLiteral("cueStart")));
        press->setCueEndCallback(recorder(QStringLiteral("cueEnd")));
    }

    QJSValue recorder(const QString& name) {
        // The function looks up `calls` when it runs, not when it is made, so a test can put a
        // fresh list in place and recorders made earlier write to the new one.
        return engine.evaluate(QStringLiteral("(function() { calls.push('%1'); })").arg(name));
    }
    QStringList calls() const {
        return engine.globalObject().property(QStringLiteral("calls")).toVariant().toStringList();
    }
    // Runs what was deferred to after the current event.
    static void endOfFrame() { QCoreApplication::sendPostedEvents(); }

    // The order of these members matters. uiClock is built from clock, and members are destroyed
    // in reverse, so the button goes first, while the clock it uses and the engine of its
    // callbacks still exist.
    QJSEngine engine;
    KvoFakeClock clock;
    KvoUiClock uiClock;
    std::unique_ptr<KvoCompetitionPlayPress> press;
};

// One step of a press: "press", "release", "cancel", "move dx dy" (from the press at 0,0),
// "wait ms", "frame", "dropCueStart", "cueActive", "=a,b" (the calls so far), "timers n".
struct PressCase {
    const char* name;
    // When false, the callback is left unset, so the button has nothing to start after a hold.
    bool cueStartGiven;
    QStringList steps;
    // Compared after one more end of frame, so a case need not finish with "frame" to see a
    // deferred call.
    QStringList expected;
};

TEST_F(PlayPressTest, TellsTapFromHoldAndEndsEveryCue) {
    // The limits are 420 ms for the hold and 18 px for the slide. The slide is measured as a
    // straight distance: "move 12 14" is sqrt(144 + 196) = 18.4 px and cancels, though neither
    // part alone is above 18. In the last case 600 ms have passed since the first press but only
    // 300 since the second, so the cue starts after another 120.
    const PressCase table[] = {
        {"release at 419 ms plays", true, {"press", "wait 419", "=", "release", "frame"}, {"play"}},
        {"a hold of 420 ms cues and its release ends the cue",
         true,
         {"press", "wait 419", "=", "wait 1", "=cueStart", "release", "frame"},
         {"cueStart", "cueEnd"}},
        {"a cancel after the hold ends the cue once, after the frame; the release calls nothing",
         true,
         {"press", "wait 420", "cancel", "=cueStart", "frame", "=cueStart,cueEnd", "release", "frame"},
         {"cueStart", "cueEnd"}},
        {"sliding beyond the tap slop after the hold cancels",
         true,
         {"press", "wait 500", "move 12 14", "=cueStart", "frame", "release", "frame"},
         {"cueStart", "cueEnd"}},
        {"sliding 18 px is still a tap", true, {"press", "move 18 0", "wait 100", "release"}, {"play"}},
        {"sliding away before the hold cancels the tap and the hold",
         true,
         {"press", "move 0 19", "timers 0", "wait 1000", "release", "frame"},
         {}},
        {"a release while a cue runs ends it instead of playing",
         true,
         {"cueActive", "press", "wait 100", "release"},
         {"cueEnd"}},
        {"without a cue start no timer runs", false, {"press", "timers 0", "wait 1000", "release"}, {"play"}},
        {"a cue start taken away during the hold fires without effect",
         true,
         {"press", "wait 200", "dropCueStart", "wait 300", "=", "release", "frame"},
         {"play"}},
        {"a cancel before the hold calls nothing",
         true,
         {"press", "wait 100", "cancel", "frame", "wait 1000"},
         {}},
        {"a second press restarts the hold",
         true,
         {"press", "wait 300", "press", "wait 300", "=", "wait 120", "release"},
         {"cueStart", "cueEnd"}},
    };
    for (const PressCase& c : table) {
        SCOPED_TRACE(c.name);
        // A new list and a new button for each case, so that neither calls nor press state carry
        // over from the one before.
        engine.globalObject().setProperty(QStringLiteral("calls"), engine.newArray());
        press = std::make_unique<KvoCompetitionPlayPress>();
        press->setClock(&uiClock);
        press->setPlayCallback(recorder(QStringLiteral("play")));
        if (c.cueStartGiven) {
            press->setCueStartCallback(recorder(QStringLiteral("cueStart")));
        }
        press->setCueEndCallback(recorder(QStringLiteral("cueEnd")));
        for (const QString& step : c.steps) {
            const QStringList words = step.split(QLatin1Char(' '));
            const QString& verb = words.first();
            if (verb == QLatin1String("press")) {
                press->press(0, 0);
            } else if (verb == QLatin1String("release")) {
                press->release();
            } else if (verb == QLatin1String("cancel")) {
                press->cancel();
            } else if (verb == QLatin1String("move")) {
                press->move(words.at(1).toDouble(), words.at(2).toDouble());
            } else if (verb == QLatin1String("wait")) {
                // Timers that fall due run inside this call, which is why "=cueStart" can follow a
                // wait without a "frame" between them.
                clock.advance(words.at(1).toInt());
            } else if (verb == QLatin1String("frame")) {
                endOfFrame();
            } else if (verb == QLatin1String("dropCueStart")) {
                // A script null takes the callback away while the hold timer is already running.
                // The timer then starts no cue, and the release still counts as a tap.
                press->setCueStartCallback(QJSValue(QJSValue::NullValue));
            } else if (verb == QLatin1String("cueActive")) {
                // Tells the button of a running cue that its own hold did not start; the next
                // release then ends that cue.
                press->setCueActive(true);
            } else if (verb == QLatin1String("timers")) {
                EXPECT_EQ(clock.activeTimerCount(), words.at(1).toInt()) << qPrintable(step);
            } else if (verb.startsWith(QLatin1Char('='))) {
                const QString expected = verb.mid(1);
                // A bare "=" means no calls so far. It needs its own branch because splitting an
                // empty string gives a list with one empty entry, not an empty list.
                EXPECT_EQ(calls(), expected.isEmpty() ? QStringList() : expected.split(QLatin1Char(',')))
                    << qPrintable(step);
            } else {
                // FAIL returns from the test body, so a misspelt step also stops the cases after
                // it.
                FAIL() << "unknown step " << qPrintable(step);
            }
        }
        endOfFrame();
        EXPECT_EQ(calls(), c.expected);
    }
}

// The cue end callback is set throughout and does not enable the button by itself. A press on a
// disabled button must leave no trace: no pressed state, no timer, and a following release that
// calls nothing.
TEST_F(PlayPressTest, IsEnabledByEitherCallbackOrARunningCueAndIgnoresPressesOtherwise) {
    press->setPlayCallback(QJSValue(QJSValue::NullValue));
    EXPECT_TRUE(press->enabled());
    press->setCueStartCallback(QJSValue(QJSValue::NullValue));
    EXPECT_FALSE(press->enabled());
    press->press(0, 0);
    EXPECT_FALSE(press->pressed());
    EXPECT_EQ(clock.activeTimerCount(), 0);
    press->release();
    press->setCueActive(true);
    EXPECT_TRUE(press->enabled());
    press->press(0, 0);
    press->release();
    // Read without an end of frame: this release calls the cue end directly, unlike a cancel,
    // which defers it.
    EXPECT_EQ(calls(), QStringList{QStringLiteral("cueEnd")});
}

// The cue end is fixed at the cancel, not looked up when the deferred call runs. A callback
// exchanged in between belongs to a later state and must not receive the end of the earlier cue.
TEST_F(PlayPressTest, CallsTheCueEndThatWasCurrentAtTheCancel) {
    press->press(0, 0);
    clock.advance(420);
    press->cancel();
    press->setCueEndCallback(recorder(QStringLiteral("laterCueEnd")));
    endOfFrame();
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("cueStart"), QStringLiteral("cueEnd")}));
}

// The deferred end has to outlive the button. Qt drops events posted to an object when that object
// is destroyed, so a call addressed to the button itself would be lost and the cue would keep
// running.
TEST_F(PlayPressTest, AButtonDestroyedAfterItsHoldStillEndsTheCueOnce) {
    press->press(0, 0);
    clock.advance(420);
    ASSERT_EQ(calls(), QStringList{QStringLiteral("cueStart")});
    press.reset();
    EXPECT_EQ(calls(), QStringList{QStringLiteral("cueStart")}) << "the end waits for the end of the frame";
    endOfFrame();
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("cueStart"), QStringLiteral("cueEnd")}));
    // A second frame shows that the end was not queued twice.
    endOfFrame();
    EXPECT_EQ(calls().size(), 2);
}

// Both the cancel and the destruction want to end the cue. The cancel comes first and has already
// queued the end, so the destruction must add no second one.
TEST_F(PlayPressTest, AButtonDestroyedBetweenCancelAndFrameEndsTheCueOnce) {
    press->press(0, 0);
    clock.advance(420);
    press->cancel();
    press.reset();
    endOfFrame();
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("cueStart"), QStringLiteral("cueEnd")}));
}

TEST_F(PlayPressTest, AButtonDestroyedDuringThePressBeforeTheHoldCallsNothing) {
    press->press(0, 0);
    clock.advance(300);
    press.reset();
    // Destroying the button has to stop its timer. The next 500 ms go past the 420 ms mark, where
    // a timer left running would fire for a button that is gone.
    EXPECT_EQ(clock.activeTimerCount(), 0);
    clock.advance(500);
    endOfFrame();
    EXPECT_TRUE(calls().isEmpty());
}

// With the host's stage set, every way a cue ends reaches the stage model in C++ (here: a running
// cue of the page's stage mode) and no script callback runs, whether the button still exists.
TEST_F(PlayPressTest, WithAStageEveryCueEndGoesToTheStage) {
    // The words are read by the checks below: "cancel, then destroyed" matches both the prefix and
    // the suffix, so it takes both steps in that order.
    const char* const endings[] = {"release", "cancel", "destroyed", "cancel, then destroyed"};
    for (const char* ending : endings) {
        SCOPED_TRACE(ending);
        KvoTestPage t;
        KvoHostStageModel stage;
        stage.setPageState(t.page.get());
        engine.globalObject().setProperty(QStringLiteral("calls"), engine.newArray());
        press = std::make_unique<KvoCompetitionPlayPress>();
        press->setClock(&uiClock);
        press->setPlayCallback(recorder(QStringLiteral("play")));
        press->setCueStartCallback(recorder(QStringLiteral("cueStart")));
        press->setCueEndCallback(recorder(QStringLiteral("cueEnd")));
        press->setStage(&stage);
        press->press(0, 0);
        clock.advance(420);
        // Set by hand, since the recorder for the cue start only writes its name and starts
        // nothing on the page.
        t.page->_brimlo->_competitionCueActive = true; // the cue the hold started
        const QString how = QString::fromLatin1(ending);
        if (how == QLatin1String("release")) {
            press->release();
        }
        if (how.startsWith(QLatin1String("cancel"))) {
            press->cancel();
        }
        if (how.endsWith(QLatin1String("destroyed"))) {
            press.reset();
        }
        endOfFrame();
        // The two checks belong together: the cleared flag shows that the end reached the stage
        // mode, and the missing "cueEnd" that the script was passed over. The start still goes
        // through the script.
        EXPECT_FALSE(t.page->_brimlo->_competitionCueActive);
        EXPECT_EQ(calls(), QStringList{QStringLiteral("cueStart")});
        // The button belongs to the fixture and would outlive this round, while the stage it was
        // given ends with it, so the button has to go first.
        press.reset();
        kvoSettle();
    }
}

} // namespace
