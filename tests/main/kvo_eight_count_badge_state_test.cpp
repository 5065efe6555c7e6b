/*
 * The badge under test shows a count from beat anchors and a play position, but holds it back
 * until the track's waveform has been loaded. A fake loader delivers each waveform after its own
 * delay on a test clock, so the tests can choose which load finishes first, change the track in
 * between or destroy the badge while a load is running.
 */
#include "main/kvo_eight_count_badge_state.h"

#include "audio/kvo_waveform_analysis.h"
#include "kvo_fake_clock.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

using std::chrono::microseconds;

// Waveforms by path, each delivered after its own delay on the test's clock.
struct FakeWaveforms {
    KvoFakeClock clock;
    // For each path, the delay in milliseconds and the slices to deliver; nullopt stands for a
    // waveform that could not be had.
    std::map<QString, std::pair<int, std::optional<QList<double>>>> byPath;
};
// Lets the free loader function reach the fixture of the running test; set in SetUp and cleared in
// TearDown.
FakeWaveforms* g_waveforms = nullptr;

// The path is taken by value so that it lives in the coroutine across the wait. The entry is
// copied before waiting too, and a path no test registered throws from at().
QCoro::Task<std::optional<QList<double>>> fakeLoad(QString path) {
    FakeWaveforms* waveforms = g_waveforms;
    const auto entry = waveforms->byPath.at(path);
    co_await waveforms->clock.delay(entry.first);
    co_return entry.second;
}

// Silence for `silentSlices`, then loud slices, 100 slices in all.
QList<double> waveformStartingAt(int silentSlices) {
    QList<double> slices;
    for (int i = 0; i < 100; ++i) {
        slices.append(i < silentSlices ? 0.0 : 0.8);
    }
    return slices;
}

class EightCountBadgeState : public ::testing::Test {
protected:
    void SetUp() override {
        g_waveforms = &waveforms;
        KvoEightCountBadgeState::setDefaultLoader(fakeLoad);
    }
    void TearDown() override {
        KvoEightCountBadgeState::setDefaultLoader({});
        g_waveforms = nullptr;
    }

    // Sets the properties between classBegin() and componentComplete(), the order in which QML
    // builds an item, so the badge has all of them when it completes.
    std::unique_ptr<KvoEightCountBadgeState> makeBadge(const QString& path) {
        auto badge = std::make_unique<KvoEightCountBadgeState>();
        badge->classBegin();
        badge->setAnchorsMs({20'000.0, 24'000.0, 28'000.0});
        badge->setDurationMs(duration.count() / 1000.0);
        badge->setPositionMs(29'000);
        badge->setWaveformPath(path);
        badge->componentComplete();
        return badge;
    }

    FakeWaveforms waveforms;
    const microseconds duration{100'000'000};
};

TEST_F(EightCountBadgeState, WithoutAPathTheCountIsThereAtOnce) {
    const auto badge = makeBadge(QString());
    EXPECT_TRUE(badge->contentStartReady());
    EXPECT_TRUE(badge->hasPosition());
    // Anchors 4 s apart hold eight counts of 0.5 s. At 29 s, two counts have passed since the
    // anchor at 28 s, which makes it count 3.
    EXPECT_EQ(badge->count(), 3); // 1 s after the third anchor at 0.5 s per count
}

TEST_F(EightCountBadgeState, WithAPathItWaitsForTheWaveform) {
    waveforms.byPath[QStringLiteral("/a.mp3")] = {100, waveformStartingAt(10)};
    const auto badge = makeBadge(QStringLiteral("/a.mp3"));
    EXPECT_FALSE(badge->contentStartReady());
    EXPECT_FALSE(badge->hasPosition());
    waveforms.clock.advance(100);
    EXPECT_TRUE(badge->contentStartReady());
    EXPECT_EQ(badge->contentStart(), kvoWaveformAudioStart(waveformStartingAt(10), duration));
    EXPECT_TRUE(badge->hasPosition());
}

TEST_F(EightCountBadgeState, ASwitchedTrackNeverShowsTheOldTracksStart) {
    waveforms.byPath[QStringLiteral("/old.mp3")] = {200, waveformStartingAt(40)};
    waveforms.byPath[QStringLiteral("/new.mp3")] = {100, waveformStartingAt(5)};
    const auto badge = makeBadge(QStringLiteral("/old.mp3"));
    badge->setWaveformPath(QStringLiteral("/new.mp3"));
    EXPECT_FALSE(badge->contentStartReady());

    // The new track's load ends at 100 ms and the old one's at 200 ms, so the outdated result
    // arrives last and could overwrite the right one.
    waveforms.clock.advance(100);
    const auto newStart = kvoWaveformAudioStart(waveformStartingAt(5), duration);
    ASSERT_TRUE(newStart.has_value());
    EXPECT_EQ(badge->contentStart(), newStart);

    // The old load finishes later and is dropped.
    waveforms.clock.advance(100);
    EXPECT_EQ(badge->contentStart(), newStart);
    // Makes sure the two tracks have different starts; with equal ones the checks above would
    // prove nothing.
    EXPECT_NE(newStart, kvoWaveformAudioStart(waveformStartingAt(40), duration));
}

TEST_F(EightCountBadgeState, AMissingWaveformLeavesNoContentStartButACount) {
    waveforms.byPath[QStringLiteral("/broken.mp3")] = {50, std::nullopt};
    const auto badge = makeBadge(QStringLiteral("/broken.mp3"));
    waveforms.clock.advance(50);
    EXPECT_TRUE(badge->contentStartReady());
    EXPECT_FALSE(badge->contentStart().has_value());
    EXPECT_TRUE(badge->hasPosition());
}

TEST_F(EightCountBadgeState, ABadgeGoneBeforeItsLoadEndsIsLeftAlone) {
    waveforms.byPath[QStringLiteral("/a.mp3")] = {100, waveformStartingAt(10)};
    auto badge = makeBadge(QStringLiteral("/a.mp3"));
    // Destroyed while its load is still waiting on the clock, so the load must not touch the badge
    // when it resumes.
    badge.reset();
    waveforms.clock.advance(100); // the load's end finds no badge
    SUCCEED();
}

} // namespace
