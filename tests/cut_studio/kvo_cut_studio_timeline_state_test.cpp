/*
 * Drives the timeline state on a fake clock, so holds, playback and waveform loads advance just as
 * far as a test moves the time. The fixture's make() builds a state with that clock and a fake
 * loader. The tests then call the state's methods, advance the clock and read back the shown
 * position, the signals and the waveform. The loader is a coroutine that answers from a table by
 * path, which must hold the path before a state is given it.
 */
#include "cut_studio/kvo_cut_studio_timeline_state.h"

#include "audio/kvo_waveform_analysis.h"
#include "kvo_fake_clock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

using Peaks = QList<double>;

// Waveforms by path on the test's clock: an optional partial waveform after previewAtMs, the
// result after doneAtMs.
struct FakeWaveforms {
    // Both times count from the start of the load. previewAtMs matters only when there is a
    // preview, and an empty result plays the part of a failed analysis.
    struct Entry {
        int previewAtMs = 0;
        std::optional<Peaks> preview{};
        int doneAtMs = 0;
        std::optional<Peaks> result{};
    };
    // Set by the fixture's constructor; fakeLoad dereferences it without a check.
    KvoFakeClock* clock = nullptr;
    // Read with at(), which throws for an unknown path, so enter a path here before handing it to
    // a state.
    std::map<QString, Entry> byPath;
    // Paths as the loader received them, in the order of the loads; shows both the trimming and
    // how many loads were started.
    QStringList asked;
};

// The path and the callback are taken by value because the coroutine goes on after its caller has
// returned, and a reference could dangle by then. The table is a plain pointer and has to outlive
// the load.
QCoro::Task<std::optional<Peaks>> fakeLoad(FakeWaveforms* waveforms, QString path,
                                           KvoWaveformCache::PreviewCallback onPreview) {
    waveforms->asked.append(path);
    // A copy, so a change to the table during the waits does not alter a load already under way.
    const FakeWaveforms::Entry entry = waveforms->byPath.at(path);
    KvoClock* clock = waveforms->clock;
    if (entry.preview) {
        co_await clock->delay(entry.previewAtMs);
        onPreview(*entry.preview);
    }
    // Waits only for what is left after the preview: with a preview at 50 and the result at 200,
    // the delays are 50 and 150.
    co_await clock->delay(entry.doneAtMs - (entry.preview ? entry.previewAtMs : 0));
    co_return entry.result;
}

// Silence for `silent` levels, then loud levels; 100 in all.
Peaks startingAt(int silent) {
    // The first loud level gives the expected audio start: startingAt(40) is silent for 40 of 100
    // levels, so the sound begins at 40 % of the duration.
    Peaks levels;
    for (int i = 0; i < 100; ++i) {
        levels.append(i < silent ? 0.0 : 0.8);
    }
    return levels;
}

// Every test gets a fresh fixture with its own clock and table. States made in the rows of one
// test share that clock, which is not reset between rows, so the checks rely on time differences.
class TimelineState : public ::testing::Test {
protected:
    TimelineState() : uiClock(clock) { waveforms.clock = &clock; }

    // The defaults are a paused song of three minutes at 60 s without a waveform or anchors; a
    // test names only what it changes.
    struct Setup {
        double positionMs = 60'000;
        double durationMs = 180'000;
        bool playing = false;
        QString path{};
        QVariantList anchorsMs{};
    };

    // Follows the order in which QML creates an object: classBegin, the properties, then
    // componentComplete. Clock and loader go in ahead of the properties, so they are in place
    // before a path can start a load.
    std::unique_ptr<KvoCutStudioTimelineState> make(const Setup& setup) {
        auto state = std::make_unique<KvoCutStudioTimelineState>();
        state->classBegin();
        state->setUiClock(&uiClock);
        // The loader captures the table's address. The table belongs to the fixture and so
        // outlives the states, which are locals of the test bodies.
        FakeWaveforms* fake = &waveforms;
        state->setWaveformLoader([fake](QString path, KvoWaveformCache::PreviewCallback onPreview) {
            return fakeLoad(fake, std::move(path), std::move(onPreview));
        });
        state->setPositionMs(setup.positionMs);
        state->setDurationMs(setup.durationMs);
        state->setPlaying(setup.playing);
        state->setWaveformPath(setup.path);
        state->setEightCountAnchorsMs(setup.anchorsMs);
        state->componentComplete();
        return state;
    }

    // Has to stay above uiClock: members are initialised in the order of their declaration, and
    // uiClock is built from this one.
    KvoFakeClock clock;
    KvoUiClock uiClock;
    FakeWaveforms waveforms;
};

TEST_F(TimelineState, AReportNearTheSeekTargetEndsThePreviewAFarOneWaitsForTheHold) {
    // The limit is 300 ms and exclusive: a report 299 ms off ends the preview, one exactly 300 ms
    // off does not.
    const struct {
        int reportOffsetMs;
        bool endsAtOnce;
    } rows[] = {{250, true}, {-299, true}, {400, false}, {-300, false}};
    for (const auto& row : rows) {
        const auto state = make({});
        QSignalSpy seeks(state.get(), &KvoCutStudioTimelineState::seekRequested);
        // The tap lies 250 px right of the centre of 1000 px, a quarter of 40 s, so 60 s becomes
        // 70 s. It shows before the commit, which alone sends the seek.
        state->previewTap(750, 1000); // a quarter of the 40 s window right of the centre
        EXPECT_EQ(state->visiblePosition(), 70'000'000);
        state->commitPreview();
        ASSERT_EQ(seeks.count(), 1);
        EXPECT_EQ(seeks.at(0).at(0).toDouble(), 70'000.0);

        state->setPositionMs(70'000 + row.reportOffsetMs);
        const std::int64_t report = (70'000 + row.reportOffsetMs) * 1000LL;
        if (row.endsAtOnce) {
            EXPECT_EQ(state->visiblePosition(), report) << row.reportOffsetMs;
            continue;
        }
        // A far report is kept but not shown: the target stays for 900 ms, and then the position
        // moves to that report without a new one arriving.
        EXPECT_EQ(state->visiblePosition(), 70'000'000) << row.reportOffsetMs;
        clock.advance(899);
        EXPECT_EQ(state->visiblePosition(), 70'000'000) << row.reportOffsetMs;
        clock.advance(1);
        EXPECT_EQ(state->visiblePosition(), report) << row.reportOffsetMs;
    }
}

TEST_F(TimelineState, WhilePlayingTheClockRunsOnAndFollowsOnlyFarReports) {
    // Offsets from the running clock, not from the last report. 240 ms is still ignored and 300 ms
    // is followed, in both directions.
    const struct {
        int offMs;
        bool snaps;
    } rows[] = {{200, false}, {-240, false}, {300, true}, {-300, true}};
    for (const auto& row : rows) {
        const auto state = make({.positionMs = 60'000, .playing = true});
        EXPECT_TRUE(state->clockRunning());
        clock.advance(1'000);
        EXPECT_EQ(state->visiblePosition(), 61'000'000);
        state->setPositionMs(61'000 + row.offMs);
        const std::int64_t expected = row.snaps ? (61'000 + row.offMs) * 1000LL : 61'000'000;
        EXPECT_EQ(state->visiblePosition(), expected) << row.offMs;
        // The clock must go on from wherever the report left it: after a report of 61.3 s it shows
        // 61.8 s, after an ignored one 61.5 s.
        clock.advance(500);
        EXPECT_EQ(state->visiblePosition(), expected + 500'000) << row.offMs;
    }
}

TEST_F(TimelineState, TheClockStopsAtTheEndAndTheDelayHoldsItBackWhilePlaying) {
    const auto state = make({.positionMs = 179'000, .playing = true});
    state->setAudioSyncDelayMs(250);
    EXPECT_EQ(state->visiblePosition(), 178'750'000);
    // 179 s plus 5 s would pass the end, so the raw clock stays at 180 s; the delay comes off
    // afterwards, which leaves 179.75 s on show.
    clock.advance(5'000);
    EXPECT_EQ(state->rawClockPosition(), 180'000'000);
    EXPECT_EQ(state->visiblePosition(), 179'750'000);
    state->setPlaying(false);
    EXPECT_FALSE(state->clockRunning());
    EXPECT_EQ(state->visiblePosition(), 179'000'000) << "paused: the report itself, no delay";
}

TEST_F(TimelineState, ACueIsDroppedByAShorterTrackAndByAnUnknownDuration) {
    // The cue sits at 180 s, the very end of the first track, so a duration one millisecond longer
    // already keeps it. Duration 0 drops it as well, since no position can be checked against an
    // unknown length.
    const struct {
        const char* name;
        double newDurationMs;
        bool kept;
    } rows[] = {{"a 2:30 track", 150'000, false},
                {"duration 0", 0, false},
                {"a longer track", 240'000, true},
                {"a millisecond longer", 180'001, true}};
    for (const auto& row : rows) {
        const auto state = make({.positionMs = 180'000});
        state->_setOrJumpCue();
        ASSERT_EQ(state->cuePosition(), 180'000'000);
        state->setDurationMs(row.newDurationMs);
        EXPECT_EQ(state->cuePosition().has_value(), row.kept) << row.name;
    }
}

TEST_F(TimelineState, ASetCueIsJumpedToAndHeldAsAPreview) {
    const auto state = make({.positionMs = 42'000});
    QSignalSpy seeks(state.get(), &KvoCutStudioTimelineState::seekRequested);
    state->_setOrJumpCue();
    EXPECT_EQ(seeks.count(), 0);
    state->setPositionMs(90'000);
    // The same call does two things: without a cue it stores the position, with one it seeks
    // there. The cue stays at 42 s although the position is now 90 s.
    state->_setOrJumpCue();
    ASSERT_EQ(seeks.count(), 1);
    EXPECT_EQ(seeks.at(0).at(0).toDouble(), 42'000.0);
    EXPECT_EQ(state->visiblePosition(), 42'000'000);
    // No report near 42 s came in, so the hold runs out and the last report, 90 s, shows again.
    clock.advance(900);
    EXPECT_EQ(state->visiblePosition(), 90'000'000);
    state->_clearCue();
    EXPECT_FALSE(state->cuePosition());
}

TEST_F(TimelineState, TheOwnOneReplacesIgnoresOrAppends) {
    // What happens depends on the distance to the last anchor at 13.6 s: 0.6 s before it replaces
    // that anchor, 2.6 s before it is ignored, and 1.4 s after it is appended.
    const struct {
        double markMs;
        QVariantList expected; // empty: nothing reported
    } rows[] = {
        {13'000, {10'000.0, 13'000.0}},
        {11'000, {}},
        {15'000, {10'000.0, 13'600.0, 15'000.0}},
    };
    for (const auto& row : rows) {
        const auto state = make({.positionMs = row.markMs, .anchorsMs = {10'000.0, 13'600.0}});
        QSignalSpy edits(state.get(), &KvoCutStudioTimelineState::eightCountAnchorsEdited);
        state->_markEightCountOne();
        if (row.expected.isEmpty()) {
            EXPECT_EQ(edits.count(), 0) << row.markMs;
            EXPECT_EQ(state->localEightCountAnchorsMs(), QVariantList({10'000.0, 13'600.0}));
            continue;
        }
        ASSERT_EQ(edits.count(), 1) << row.markMs;
        EXPECT_EQ(edits.at(0).at(0).toList(), row.expected) << row.markMs;
        EXPECT_EQ(state->localEightCountAnchorsMs(), row.expected) << row.markMs;
    }
}

TEST_F(TimelineState, LocalMarksLastUntilTheAnchorsOrThePathChange) {
    // The path change below starts a real load through the fake, which needs this entry.
    waveforms.byPath[QStringLiteral("/b.mp3")] = {.doneAtMs = 10, .result = startingAt(0)};
    const auto state = make({.positionMs = 20'000, .anchorsMs = {10'000.0}});
    state->_markEightCountOne();
    EXPECT_EQ(state->localEightCountAnchorsMs(), QVariantList({10'000.0, 20'000.0}));
    // The same anchors again do not replace the local marks.
    state->setEightCountAnchorsMs({10'000.0});
    EXPECT_EQ(state->localEightCountAnchorsMs(), QVariantList({10'000.0, 20'000.0}));
    // A new path drops the local mark and goes back to the anchors last set from outside, here the
    // single one at 10 s.
    state->setWaveformPath(QStringLiteral("/b.mp3"));
    EXPECT_EQ(state->localEightCountAnchorsMs(), QVariantList{10'000.0});
    state->_markEightCountOne();
    state->setEightCountAnchorsMs({5'000.0});
    EXPECT_EQ(state->localEightCountAnchorsMs(), QVariantList{5'000.0});
    clock.advance(10); // lets the load finish
    EXPECT_FALSE(state->waveformLoading());
}

// Marks, cues and gestures need a duration to work with; undo and clear only shorten the list, so
// they still report. The two edits arrive in call order: first without the last anchor, then
// empty.
TEST_F(TimelineState, AnUnknownDurationStopsMarksCuesAndGesturesButNotUndoAndClear) {
    const auto state = make({.durationMs = 0, .anchorsMs = {1'000.0, 2'000.0, 3'000.0}});
    QSignalSpy seeks(state.get(), &KvoCutStudioTimelineState::seekRequested);
    QSignalSpy edits(state.get(), &KvoCutStudioTimelineState::eightCountAnchorsEdited);
    state->_markEightCountOne();
    state->_setOrJumpCue();
    state->previewTap(900, 1000);
    state->commitPreview();
    state->beginDrag(100);
    state->updateDrag(600, 1000);
    state->endDrag();
    EXPECT_EQ(edits.count(), 0);
    EXPECT_FALSE(state->cuePosition());
    EXPECT_EQ(seeks.count(), 0);
    EXPECT_FALSE(state->dragging());
    state->_undoEightCountOne();
    state->_clearEightCounts();
    ASSERT_EQ(edits.count(), 2);
    EXPECT_EQ(edits.at(0).at(0).toList(), QVariantList({1'000.0, 2'000.0}));
    EXPECT_EQ(edits.at(1).at(0).toList(), QVariantList());
}

TEST_F(TimelineState, DraggingRightGoesBackAndADragWithoutUpdateSeeksNothing) {
    const auto state = make({.positionMs = 60'000});
    QSignalSpy seeks(state.get(), &KvoCutStudioTimelineState::seekRequested);
    state->beginDrag(400);
    EXPECT_TRUE(state->dragging());
    state->endDrag();
    EXPECT_FALSE(state->dragging());
    EXPECT_EQ(seeks.count(), 0);

    state->beginDrag(400);
    // 100 of 1000 px are a tenth of the 40 s window, so 60 s goes back by 4 s to 56 s.
    state->updateDrag(500, 1000);
    EXPECT_EQ(state->visiblePosition(), 56'000'000);
    state->endDrag();
    ASSERT_EQ(seeks.count(), 1);
    EXPECT_EQ(seeks.at(0).at(0).toDouble(), 56'000.0);
    EXPECT_FALSE(state->dragging());

    state->beginDrag(0);
    state->updateDrag(300, 1000);
    // The cancelled drag returns to the reported 60 s and not to the 56 s sought before, and it
    // sends no seek.
    state->cancelDrag();
    EXPECT_EQ(state->visiblePosition(), 60'000'000) << "back on the clock";
    EXPECT_EQ(seeks.count(), 1);
}

TEST_F(TimelineState, ZoomStopsAtItsLimits) {
    const auto state = make({});
    // More calls than there are levels: the surplus must change nothing. At level 4 the window is
    // 40 s divided by 1.5 four times, 7.901 s.
    for (int i = 0; i < 6; ++i) {
        state->_zoomIn();
    }
    EXPECT_EQ(state->zoomLevel(), 4);
    EXPECT_EQ(state->windowDuration(), 7'901'000);
    state->setCompact(true);
    EXPECT_EQ(state->windowDuration(), 6'000'000);
    // From 4 down to -3 are seven steps, so the last two of the nine calls meet the limit.
    for (int i = 0; i < 9; ++i) {
        state->_zoomOut();
    }
    EXPECT_EQ(state->zoomLevel(), -3);
    EXPECT_FALSE(state->canZoomOut());
    state->setCompact(false);
    EXPECT_EQ(state->windowDuration(), 120'000'000);
}

TEST_F(TimelineState, OnlyTheNewestWaveformLoadCounts) {
    // On the test's clock a starts at 0 and would deliver at 50 and 200 ms; b starts at 10 and
    // delivers at 30 and 110 ms. The late answers of a thus fall both between those of b and after
    // them.
    waveforms.byPath[QStringLiteral("/a.mp3")] = {
        .previewAtMs = 50, .preview = startingAt(50), .doneAtMs = 200, .result = startingAt(40)};
    waveforms.byPath[QStringLiteral("/b.mp3")] = {
        .previewAtMs = 20, .preview = startingAt(30), .doneAtMs = 100, .result = startingAt(10)};
    const auto state = make({.path = QStringLiteral("/a.mp3")});
    EXPECT_TRUE(state->waveformLoading());
    clock.advance(10);
    state->setWaveformPath(QStringLiteral("  /b.mp3 "));
    EXPECT_TRUE(state->waveformLoading());
    EXPECT_EQ(waveforms.asked, QStringList({QStringLiteral("/a.mp3"), QStringLiteral("/b.mp3")}));

    clock.advance(20); // b's preview
    // A preview is shown while the load is still running; the result replaces it later.
    ASSERT_TRUE(state->waveformPeaks());
    EXPECT_EQ(*state->waveformPeaks(), startingAt(30));
    EXPECT_EQ(state->waveformAudioStart(), std::chrono::microseconds(54'000'000)); // 30 % of 3:00
    clock.advance(20); // a's preview at 50 ms is ignored
    EXPECT_EQ(*state->waveformPeaks(), startingAt(30));
    clock.advance(70); // b's result at 100 ms after its start
    EXPECT_EQ(*state->waveformPeaks(), startingAt(10));
    EXPECT_FALSE(state->waveformLoading());
    clock.advance(200); // a's result is ignored
    EXPECT_EQ(*state->waveformPeaks(), startingAt(10));
    EXPECT_EQ(state->waveformAudioStart(), std::chrono::microseconds(18'000'000));

    // A new duration moves the audio start with it.
    state->setDurationMs(100'000);
    EXPECT_EQ(state->waveformAudioStart(), std::chrono::microseconds(10'000'000));

    // An empty path loads nothing and shows no analysis.
    state->setWaveformPath(QStringLiteral("   "));
    EXPECT_FALSE(state->waveformLoading());
    EXPECT_FALSE(state->waveformPeaks());
    EXPECT_EQ(waveforms.asked.size(), 2);
}

TEST_F(TimelineState, AFailedAnalysisEndsTheHintWithoutPeaksAndDisposalDropsLoads) {
    // An empty result still has to end the loading state, or the hint would stay up for good.
    waveforms.byPath[QStringLiteral("/bad.mp3")] = {.doneAtMs = 30, .result = std::nullopt};
    auto state = make({.path = QStringLiteral("/bad.mp3")});
    clock.advance(30);
    EXPECT_FALSE(state->waveformLoading());
    EXPECT_FALSE(state->waveformPeaks());

    waveforms.byPath[QStringLiteral("/slow.mp3")] = {
        .previewAtMs = 10, .preview = startingAt(1), .doneAtMs = 50, .result = startingAt(1)};
    state->setWaveformPath(QStringLiteral("/slow.mp3"));
    // Destroyed before the preview at 10 ms and the result at 50 ms, so both callbacks come in
    // after its end.
    state.reset();
    // The preview and the result still arrive and find no state (the sanitizers watch this).
    clock.advance(100);
    // Neither the fake's delays nor a timer of the destroyed state may be left behind.
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(TimelineState, ThePageAsksTheMarkPositionByName) {
    // A sharp onset at level 40 of 100 over 10 s: 4.0 s.
    Peaks levels(100, 0.0);
    for (int i = 40; i < 100; ++i) {
        levels[i] = 0.9;
    }
    waveforms.byPath[QStringLiteral("/a.mp3")] = {.doneAtMs = 1, .result = levels};
    const auto state = make({.positionMs = 4'100, .durationMs = 10'000, .path = QStringLiteral("/a.mp3")});
    clock.advance(1);

    const auto ask = [&state] {
        // Starts at -1, so a call that fails does not pass for a valid position.
        qint64 position = -1;
        // A return value needs a direct call, and the type named here must match the method's own.
        // Calling by name also fails the test if the method can no longer be invoked through the
        // meta-object.
        EXPECT_TRUE(QMetaObject::invokeMethod(state.get(), "_positionForEightCountMark", Qt::DirectConnection,
                                              Q_RETURN_ARG(qint64, position)));
        return position;
    };
    EXPECT_EQ(ask(), 4'100'000) << "paused: the shown position";
    state->setPlaying(true);
    EXPECT_EQ(ask(), 4'000'000) << "playing: snapped onto the onset";
    EXPECT_EQ(ask(), kvoSnapLiveMarkToWaveform(std::chrono::microseconds(10'000'000), levels,
                                               std::chrono::microseconds(4'100'000))
                         .count());
    state->setPlaying(false);
    // 12 s lies past the 10 s duration, so a mark there would fall outside the song.
    state->setPositionMs(12'000);
    EXPECT_EQ(ask(), 10'000'000) << "clamped to the duration";
}

} // namespace
