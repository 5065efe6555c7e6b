/*
 * Checks the decision functions behind the playback, which take plain values and need no engine,
 * page or event loop. They decide whether a start is allowed, where a cut begins and ends, which
 * position and volume apply, and which tracks to warm up or stream. Larger input sets are written
 * as tables with one expected result per row, so a new case is usually a new row. Units differ
 * between functions: cut limits are in seconds, track lengths for cuts in milliseconds and stream
 * lengths in frames.
 */
#include "audio/kvo_main_track_memory.h"
#include "audio/kvo_playback_rules.h"
#include "audio/kvo_transport_trace.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(KvoPlaybackIdle, EveryActivityAndAStartUnderWayBlocksAStart) {
    const std::vector<std::pair<const char*, std::function<void(KvoPlaybackActivity&)>>> rows = {
        {"main playing", [](KvoPlaybackActivity& a) { a.mainPlaying = true; }},
        {"extra playing", [](KvoPlaybackActivity& a) { a.extraTrackPlaying = true; }},
        {"count track playing", [](KvoPlaybackActivity& a) { a.czPlaying = true; }},
        {"special playing", [](KvoPlaybackActivity& a) { a.specialPlaying = true; }},
        {"capture running", [](KvoPlaybackActivity& a) { a.cutCaptureRunning = true; }},
        {"cut active", [](KvoPlaybackActivity& a) { a.cutActive = true; }},
        {"extra track armed", [](KvoPlaybackActivity& a) { a.extraTrackActive = true; }},
        {"start under way", [](KvoPlaybackActivity& a) { a.startsInProgress = 1; }},
    };
    EXPECT_TRUE(kvoPlaybackIdle({}));
    // Each row starts from a fresh activity and sets a single field, so every one of them has to
    // block a start by itself.
    for (const auto& [name, set] : rows) {
        KvoPlaybackActivity activity;
        set(activity);
        EXPECT_FALSE(kvoPlaybackIdle(activity)) << name;
    }
}

// While playing, the delay is subtracted and the result held at 0 or above: 5,000,000 - 300,000
// gives 4,700,000, while 200,000 - 300,000 would be negative and gives 0. The upper cap also
// applies when paused, but a duration of 0 means unknown and must not cap anything.
TEST(KvoCompensatedPlaybackPosition, MovesBackWhilePlayingAndStaysWithinTheTrack) {
    struct Row {
        std::int64_t delay, duration;
        bool playing;
        std::int64_t position, expected;
    };
    const Row rows[] = {
        {300'000, 90'000'000, true, 200'000, 0},        // not below 0
        {300'000, 90'000'000, false, 200'000, 200'000}, // only while playing
        {300'000, 90'000'000, true, 5'000'000, 4'700'000},
        {300'000, 90'000'000, false, 95'000'000, 90'000'000}, // capped at the track
        {300'000, 0, false, 95'000'000, 95'000'000},          // duration not reported yet
        {0, 90'000'000, true, 5'000'000, 5'000'000},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(kvoCompensatedPlaybackPosition(row.delay, row.duration, row.playing, row.position),
                  row.expected)
            << row.delay << " " << row.duration << " " << row.playing << " " << row.position;
    }
}

TEST(KvoCutEndReached, ComparesAtMillisecondPrecision) {
    // The position is in milliseconds and the end in seconds: 12.5 s is 12,500 ms, so 12,499 is
    // still before the end and 12,500 already counts as reached.
    EXPECT_FALSE(kvoCutEndReached(12'499, 12.5));
    EXPECT_TRUE(kvoCutEndReached(12'500, 12.5));
    EXPECT_TRUE(kvoCutEndReached(12'501, 12.5));
}

TEST(KvoPlanCut, StartEndAndRefusals) {
    // An empty refusal means the plan is accepted. In refused rows expectedStart and expectedEnd
    // are fillers that are not compared.
    struct Row {
        std::optional<double> start, end;
        std::int64_t durationMs;
        double expectedStart;
        std::optional<double> expectedEnd;
        const char* refusal;
    };
    // Limits are fitted to the track before they are judged: -3 becomes 0 and an end of 90 becomes
    // 60 on a 60 s track. A start equal to the length is already outside, and an end equal to the
    // start is refused. With an unknown length only the order of start and end can be checked.
    const Row rows[] = {
        {20.0, 30.0, 60'000, 20.0, 30.0, ""},
        {std::nullopt, 10.0, 60'000, 0.0, 10.0, ""},
        {-3.0, 10.0, 60'000, 0.0, 10.0, ""},
        {20.0, std::nullopt, 60'000, 20.0, 60.0, ""},    // no end: to the track's end
        {20.0, std::nullopt, 0, 20.0, std::nullopt, ""}, // length unknown: to the end
        {20.0, 90.0, 60'000, 20.0, 60.0, ""},            // end beyond the track
        {500.0, 510.0, 0, 500.0, 510.0, ""},             // length unknown: any start
        {60.0, 70.0, 60'000, 0, std::nullopt, "Der Cut-Start liegt außerhalb des Liedes."},
        {20.0, 20.0, 60'000, 0, std::nullopt, "Das Cut-Ende muss nach dem Start liegen."},
        {20.0, 10.0, 0, 0, std::nullopt, "Das Cut-Ende muss nach dem Start liegen."},
    };
    for (const Row& row : rows) {
        const KvoCutPlan plan = kvoPlanCut(row.start, row.end, row.durationMs);
        EXPECT_EQ(plan.refusal, QString::fromUtf8(row.refusal)) << row.start.value_or(-1);
        if (!plan.refused()) {
            EXPECT_EQ(plan.startSeconds, row.expectedStart);
            EXPECT_EQ(plan.endSeconds, row.expectedEnd) << row.start.value_or(-1);
        }
    }
}

TEST(KvoGlobalPauseRewinds, OnlyAPlayingTrackInPauseResetModeWithoutExceptions) {
    // The one combination that rewinds. Each check below flips a single field of it, so each
    // condition is shown to be necessary.
    const KvoGlobalPauseInputs rewinding{true, false, true, false, false};
    EXPECT_TRUE(kvoGlobalPauseRewinds(rewinding));
    // Works on a copy of the baseline, so one change does not carry over into the next check.
    auto with = [rewinding](const std::function<void(KvoGlobalPauseInputs&)>& change) {
        KvoGlobalPauseInputs inputs = rewinding;
        change(inputs);
        return kvoGlobalPauseRewinds(inputs);
    };
    EXPECT_FALSE(with([](auto& i) { i.mainWasPlaying = false; }));
    EXPECT_FALSE(with([](auto& i) { i.cutWasActive = true; }));
    EXPECT_FALSE(with([](auto& i) { i.pauseResetMode = false; }));
    EXPECT_FALSE(with([](auto& i) { i.splitDeck = true; }));
    EXPECT_FALSE(with([](auto& i) { i.preserveMainPosition = true; }));
}

TEST(KvoMainOutputVolume, FullInTheStageModeElseClampedPercent) {
    // In the stage mode the 20 percent is ignored. Otherwise the percentage is divided by 100 and
    // held between 0 and 1, so 150 gives 1.0 and -5 gives 0.0.
    EXPECT_EQ(kvoMainOutputVolume(true, 20), 1.0);
    EXPECT_EQ(kvoMainOutputVolume(false, 20), 0.2);
    EXPECT_EQ(kvoMainOutputVolume(false, 150), 1.0);
    EXPECT_EQ(kvoMainOutputVolume(false, -5), 0.0);
}

TEST(KvoTransportTrace, KeysInTheirOrderWithTheExtraKeysOverThem) {
    KvoTransportTraceState state{4, 1200, 2, true, QStringLiteral("playing"), true, 3456};
    KvoJson extra = KvoJson::object();
    extra["success"] = true;
    // This key exists in the record already, so 7 replaces the 3456 from the state and keeps its
    // place. The new key success goes to the end, although it was put into extra first.
    extra["positionMs"] = 7;
    EXPECT_EQ(kvoTransportTraceLine(kvoTransportTraceRecord(state, QStringLiteral("play.loaded"), extra)),
              QStringLiteral("KVO_TRANSPORT {\"seq\":4,\"ms\":1200,\"event\":\"play.loaded\",\"selection\":2,"
                             "\"uiPlaying\":true,\"playerState\":\"playing\",\"native\":false,\"owner\":null,"
                             "\"loaded\":true,\"positionMs\":7,\"success\":true}"));
}

// The team's own track is always set. Programs are added only if some are given, and the first of
// them becomes the active one.
KvoTeam teamWith(const char* id, const char* track,
                 std::vector<std::pair<const char*, const char*>> programs = {}) {
    KvoJson map = KvoJson::object({{"id", id}, {"name", id}, {"track", track}});
    if (!programs.empty()) {
        KvoJson list = KvoJson::array();
        for (const auto& [programId, programTrack] : programs) {
            list.push_back(
                KvoJson::object({{"id", programId}, {"name", programId}, {"track", programTrack}}));
        }
        map["mainPrograms"] = list;
        map["activeProgramId"] = programs.front().first;
    }
    return KvoTeam::fromJson(map);
}

TEST(KvoAllMainTrackPaths, CurrentTeamFirstEveryProgramOnceTrimmed) {
    const KvoTeamList teams = {
        teamWith("a", "a.mp3", {{"a:1", "a.mp3"}, {"a:2", " a2.mp3 "}}),
        teamWith("b", "shared.mp3"),
        teamWith("c", "shared.mp3"),
        teamWith("d", ""),
    };
    // With b as current team, shared.mp3 comes first and the same track of c is dropped. Team a
    // adds a.mp3 once, though it is both its track and a program, then a2.mp3 without its spaces.
    // The empty track of d is left out.
    EXPECT_EQ(kvoAllMainTrackPaths(teams, teams.at(1)), QStringList({"shared.mp3", "a.mp3", "a2.mp3"}));
    // The signature is sorted, so the same set of tracks gives the same text whichever team is
    // current.
    EXPECT_EQ(kvoMainTrackWarmupSignature({"b", "a", "c"}), QStringLiteral("a|b|c"));
    EXPECT_EQ(kvoMainTrackWarmupSignature({}), QString());
}

TEST(KvoMainTrackMayStream, ALongRunningDecodeInTheOutputsFormatThatFitsIntoTheMemory) {
    constexpr KvoAudioFormat output{48000, 2};
    constexpr std::int64_t minute = 60 * 48000;
    // Two channels of 4 bytes per sample: 2,880,000 frames take 23,040,000 bytes.
    constexpr std::int64_t minuteBytes = minute * 2 * 4;
    enum class End { running, finished, failed };
    struct Case {
        const char* what;
        bool begun;
        KvoAudioFormat format;
        std::int64_t statedFrames;
        End end;
        std::int64_t heldBytes;
        std::int64_t limitBytes;
        bool expected;
    };
    // The shortest track that may stream is 30 s, or 1,440,000 frames; 48 frames less, one
    // millisecond, is too short. The memory limit is inclusive: three minutes need 69,120,000
    // bytes, which fit exactly with nothing held, but not with one byte already held.
    const std::vector<Case> cases = {
        {"three minutes, room for them", true, output, 3 * minute, End::running, 0, 3 * minuteBytes, true},
        {"exactly 30 s", true, output, minute / 2, End::running, 0, minuteBytes, true},
        {"just below 30 s", true, output, minute / 2 - 48, End::running, 0, minuteBytes, false},
        {"no stated length", true, output, 0, End::running, 0, minuteBytes, false},
        {"not begun", false, output, 3 * minute, End::running, 0, 3 * minuteBytes, false},
        {"another rate", true, {44100, 2}, 3 * minute, End::running, 0, 3 * minuteBytes, false},
        {"finished already", true, output, 3 * minute, End::finished, 0, 3 * minuteBytes, false},
        {"failed", true, output, 3 * minute, End::failed, 0, 3 * minuteBytes, false},
        {"one byte too many", true, output, 3 * minute, End::running, 1, 3 * minuteBytes, false},
    };
    for (const Case& c : cases) {
        KvoPcmStream stream;
        // A stream that was never begun has no format or length to judge by, so it must be refused
        // even with enough memory.
        if (c.begun) {
            stream.begin(c.format, c.statedFrames);
        }
        if (c.end == End::finished) {
            stream.finish();
        } else if (c.end == End::failed) {
            stream.fail(KvoAudioErrorKind::undecodable, QStringLiteral("kaputt"));
        }
        EXPECT_EQ(kvoMainTrackMayStream(stream, output, c.heldBytes, c.limitBytes), c.expected) << c.what;
    }
}

} // namespace
