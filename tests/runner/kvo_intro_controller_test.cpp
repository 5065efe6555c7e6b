#include "kvo_intro_controller.h"

#include "kvo_fake_clock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(KvoIntroController, EndsByInputOrAfterItsTimeLimit) {
    struct Case {
        const char* name;
        std::optional<KvoIntroInput> input; // nullopt: only the clock runs
        bool endsAtOnce;
    };
    const Case cases[] = {
        {"left click", KvoIntroInput::leftClick, true},
        {"Escape", KvoIntroInput::escape, true},
        {"close", KvoIntroInput::close, true},
        {"right click", KvoIntroInput::rightClick, false},
        {"no input", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KvoFakeClock clock;
        KvoIntroController intro(clock, false);
        QSignalSpy finished(&intro, &KvoIntroController::finished);
        intro.start();
        clock.advance(1000);
        if (c.input) {
            intro.handle(*c.input);
        }
        EXPECT_EQ(finished.count(), c.endsAtOnce ? 1 : 0);
        clock.advance(7299);
        EXPECT_EQ(finished.count(), c.endsAtOnce ? 1 : 0) << "1 ms before the limit";
        clock.advance(1);
        ASSERT_EQ(finished.count(), 1) << "the limit is 8.3 s after the load";
        EXPECT_EQ(finished.at(0).at(0).toBool(), false);
        EXPECT_EQ(clock.activeTimerCount(), 0);
        intro.handle(KvoIntroInput::f11);
        EXPECT_FALSE(intro.fullscreen()) << "nothing changes after the end";
    }
}

TEST(KvoIntroController, F11TogglesAndTheResultFollows) {
    for (const bool startFullscreen : {false, true}) {
        SCOPED_TRACE(startFullscreen);
        KvoFakeClock clock;
        KvoIntroController intro(clock, startFullscreen);
        QSignalSpy changed(&intro, &KvoIntroController::fullscreenChanged);
        QSignalSpy finished(&intro, &KvoIntroController::finished);
        intro.start();
        intro.handle(KvoIntroInput::f11);
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.at(0).at(0).toBool(), !startFullscreen);
        clock.advance(KvoIntroController::maxDurationMs);
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toBool(), !startFullscreen) << "one F11: the other state";

        KvoIntroController twice(clock, startFullscreen);
        QSignalSpy finishedTwice(&twice, &KvoIntroController::finished);
        twice.start();
        twice.handle(KvoIntroInput::f11);
        twice.handle(KvoIntroInput::f11);
        twice.handle(KvoIntroInput::escape);
        ASSERT_EQ(finishedTwice.count(), 1);
        EXPECT_EQ(finishedTwice.at(0).at(0).toBool(), startFullscreen) << "two F11: back to the setting";
    }
}

TEST(KvoIntroController, MpvOptionsInOrder) {
    const KvoMpvOptionList expected{{"osc", "no"},
                                    {"input-default-bindings", "no"},
                                    {"keep-open", "yes"},
                                    {"hwdec", "auto-safe"},
                                    {"volume", "45"}};
    EXPECT_EQ(kvoIntroMpvOptions(45), expected);
    EXPECT_EQ(kvoIntroMpvOptions(0).last().second, QByteArray("0"));
    EXPECT_EQ(kvoIntroMpvOptions(100).last().second, QByteArray("100"));
}
