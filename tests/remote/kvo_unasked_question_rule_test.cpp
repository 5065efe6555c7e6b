// When a question nobody asked may open over the remote page: nothing over the page, no finger
// down, and the screen untouched for two seconds on the monotonic clock.
#include "remote/kvo_unasked_question_rule.h"

#include <gtest/gtest.h>

TEST(RemoteUnaskedQuestionRule, OpensOnlyAfterTwoQuietSecondsWithNothingOpen) {
    const std::int64_t now = 50'000;
    const struct {
        const char* name;
        KvoUnaskedQuestionScene scene;
        KvoUnaskedQuestionVerdict expected;
    } cases[] = {
        {"never touched, nothing open", {std::nullopt, false, false}, {true, 0}},
        {"touched long ago", {now - 60'000, false, false}, {true, 0}},
        {"last touch exactly two seconds ago", {now - 2000, false, false}, {true, 0}},
        {"last touch just under two seconds ago", {now - 1999, false, false}, {false, 1}},
        {"a tap 0.3 s ago (the coach's own edit)", {now - 300, false, false}, {false, 1700}},
        {"a tap just now", {now, false, false}, {false, 2000}},
        {"a finger held down for a long time", {now - 10'000, true, false}, {false, 0}},
        {"a menu card, sheet or dialog open", {now - 60'000, false, true}, {false, 0}},
        {"open and never touched", {std::nullopt, false, true}, {false, 0}},
        {"a clock that went back counts as a touch now", {now + 5000, false, false}, {false, 2000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kvoUnaskedQuestionVerdict(c.scene, now), c.expected);
    }
}
