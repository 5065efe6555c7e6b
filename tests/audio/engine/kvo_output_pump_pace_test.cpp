// How often the audio thread looks at the sink: hurried after a command the sink had no room for,
// until the sink takes audio or the hurry runs out.
#include "audio/engine/kvo_device_audio_output.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One step of a scripted timeline: the first three fields are passed to `looked()`, and `hurried`
// is the answer expected both from that call and from `hurrying()` right after it.
struct PumpLook {
    std::int64_t nowMs;
    bool woken;
    bool wrote;
    bool hurried; // the next look comes soon
};

// `name` becomes part of the gtest test name, so it must be unique in the table and hold only
// letters, digits or underscores.
struct PumpPaceCase {
    const char* name;
    std::vector<PumpLook> looks;
};

class KvoOutputPumpPaceTable : public ::testing::TestWithParam<PumpPaceCase> {};

// One pace object lives through all looks of a case, so each expectation depends on the looks
// before it and their order matters.
TEST_P(KvoOutputPumpPaceTable, FollowsTheLooks) {
    KvoOutputPumpPace pace;
    for (std::size_t i = 0; i < GetParam().looks.size(); ++i) {
        const PumpLook& look = GetParam().looks[i];
        EXPECT_EQ(pace.looked(look.nowMs, look.woken, look.wrote), look.hurried) << "look " << i;
        EXPECT_EQ(pace.hurrying(), look.hurried) << "look " << i;
    }
}

constexpr int kLimit = KvoOutputPumpPace::kHurryLimitMs;

// The limit is exclusive and counts from the command that began the hurry: begun at 100, it still
// holds at 100 + kLimit - 1 and is over at 100 + kLimit. A second command at kLimit - 1 does not
// move the end.
INSTANTIATE_TEST_SUITE_P(
    Looks, KvoOutputPumpPaceTable,
    ::testing::Values(
        PumpPaceCase{"steadyWithoutCommands", {{0, false, false, false}, {5, false, true, false}, {10, false, false, false}}},
        PumpPaceCase{"aCommandTheSinkTakesAtOnceNeedsNoHurry", {{0, true, true, false}, {5, false, false, false}}},
        PumpPaceCase{"aCommandWithoutRoomHurriesUntilTheSinkTakesAudio",
                     {{0, true, false, true}, {1, false, false, true}, {2, false, false, true}, {3, false, true, false},
                      {8, false, false, false}}},
        PumpPaceCase{"furtherCommandsDoNotExtendTheHurry",
                     {{0, true, false, true},
                      {kLimit - 1, true, false, true},
                      {kLimit, false, false, false},
                      {kLimit + 5, false, false, false}}},
        PumpPaceCase{"aStalledSinkEndsTheHurryAtTheLimit",
                     {{100, true, false, true}, {100 + kLimit - 1, false, false, true}, {100 + kLimit, false, false, false}}},
        PumpPaceCase{"aNewCommandAfterTheHurryHurriesAgain",
                     {{0, true, false, true}, {1, false, true, false}, {9, true, false, true}, {10, false, true, false}}}),
    [](const ::testing::TestParamInfo<PumpPaceCase>& info) { return std::string(info.param.name); });

} // namespace
