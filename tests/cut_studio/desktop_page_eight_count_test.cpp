// Eight-count marking and the live cut capture through the page, on the null output.
#include "../audio/kvo_playback_page.h"
#include "audio/kvo_host_playback.h"
#include "cut_studio/kvo_cut_capture.h"
#include "kvo_pellar_queued.h"
#include "model/kvo_eight_count_anchors.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_sync.h"

#include <chrono>

namespace {

using std::chrono::milliseconds;

// The tests drive a real page through its members and then read the outcome back from the team
// library, the host playback state, the notice text and the event queue. The helpers keep to teams
// "a" and "b", with "a" selected unless a test switches.
class DesktopPageEightCount : public KvoPlaybackPageTest {
protected:
    // Returns a copy made at the time of the call, so call it again after each change. Team "a"
    // must be loaded, because the look-up result is dereferenced unchecked.
    KvoTeam teamA() { return *page().teamLibrary().teamById(QStringLiteral("a")); }
    QString notice() { return page()._shortcutNoticeText.value_or(QString()); }

    // Replaces the whole team list: "a" gets the given cuts and is selected, "b" is there as the
    // team that must stay untouched.
    void withCuts(const KvoJson& segments) {
        KvoJson extra = KvoJson::object();
        extra["segments"] = segments;
        setTeams({team("a", "teams/a/a.wav", extra), team("b", "teams/b/b.wav")}, QStringLiteral("a"));
    }

    // Plays the main track from the start for `ms` and starts a capture there.
    void captureFrom(std::int64_t ms) {
        // The main track has to be running before `play` advances it. A failed ASSERT leaves only
        // this helper, not the calling test.
        kvoWait(page().hostPlayback()._playMain());
        ASSERT_TRUE(page().hostPlayback().state()._mainPlaying);
        play(ms);
        kvoWait(page()._cutCapture->_startCutCapture());
        ASSERT_TRUE(page()._cutCapture->captureStart().has_value());
    }

    // Keeps order and repeats, so a test can count how often one type was queued.
    QStringList queuedTypes() {
        QStringList types;
        for (const KvoPellarQueued& event : kvoPellarQueued(page())) {
            types << event.type;
        }
        return types;
    }
    void listenToPellar() { page()._pellar->_pellarPeers.insert(QStringLiteral("http://127.0.0.2:8000")); }
};

TEST_F(DesktopPageEightCount, MarksCorrectsRefusesClampsAndQueuesEachChange) {
    // The peer is registered before the first mark, so it is known by the time the changes are
    // queued.
    listenToPellar();
    // Nothing is played here: duration and position are set by hand, and this 10 s is what the
    // mark at 12 s is clamped to.
    page().hostPlayback().state()._mainDuration = 10'000'000;
    const auto markAt = [this](KvoMicros position) {
        page().hostPlayback().state()._mainPosition = position;
        page()._cutCapture->_markCurrentEightCountOne();
    };
    // The second press comes 0.8 s after the first and moves that anchor to 2.8 s. The third comes
    // 1.2 s after it and adds a new one.
    markAt(2'000'000);
    markAt(2'800'000);
    EXPECT_EQ(teamA().eightCountAnchors(), (KvoAnchorList{milliseconds(2'800)}));
    markAt(4'000'000);
    EXPECT_EQ(teamA().eightCountAnchors(), (KvoAnchorList{milliseconds(2'800), milliseconds(4'000)}));
    // Three presses give three events although two anchors remain, because a correction is queued
    // as well.
    EXPECT_EQ(queuedTypes().count(QStringLiteral("team.eightCounts")), 3);

    // 3 s lies before the last anchor at 4 s, so the press changes and queues nothing and only
    // shows the notice.
    markAt(3'000'000);
    EXPECT_EQ(notice(), QStringLiteral("Zum Setzen hinter die letzte 1 springen"));
    EXPECT_EQ(teamA().eightCountAnchors().size(), 2);
    EXPECT_EQ(queuedTypes().count(QStringLiteral("team.eightCounts")), 3);

    markAt(12'000'000);
    EXPECT_EQ(teamA().eightCountAnchors().last(), milliseconds(10'000));
    // The active program holds the same anchors as the team.
    EXPECT_EQ(teamA().resolvedMainPrograms().first().eightCountAnchors(), teamA().eightCountAnchors());

    // Undo takes one anchor off, from three to two; clear then removes the rest at once.
    page()._cutCapture->_undoCurrentEightCountOne();
    EXPECT_EQ(teamA().eightCountAnchors().size(), 2);
    page()._cutCapture->_clearCurrentEightCounts();
    EXPECT_TRUE(teamA().eightCountAnchors().isEmpty());
    // With no anchors left, undo and clear must not queue an event of any type, so the total is
    // compared.
    const int queued = static_cast<int>(queuedTypes().size());
    page()._cutCapture->_undoCurrentEightCountOne();
    page()._cutCapture->_clearCurrentEightCounts();
    EXPECT_EQ(queuedTypes().size(), queued);
}

TEST_F(DesktopPageEightCount, NoMarkWithoutADuration) {
    // Only the position is set, in contrast to the test above, which also sets a duration.
    page().hostPlayback().state()._mainPosition = 1'000'000;
    page()._cutCapture->_markCurrentEightCountOne();
    EXPECT_TRUE(teamA().eightCountAnchors().isEmpty());
}

// A capture from 1.4 s to 6.6 s is stored as 1 s to 7 s: into a blank first cut, else as a new cut.
TEST_F(DesktopPageEightCount, CaptureFillsTheBlankSlotOrAppendsACut) {
    const KvoJson named = KvoJson::object({{"name", "Intro"}, {"start", 0.0}, {"end", 4.0}});
    const struct {
        const char* name;
        KvoJson segments;
        int index;
        int count;
        QString notice;
    } rows[] = {
        {"blank first cut", KvoJson::array({KvoJson::object({{"name", " "}})}), 0, 1,
         QStringLiteral("Cut 1 wurde gespeichert")},
        {"three named cuts", KvoJson::array({named, named, named}), 3, 4,
         QStringLiteral("Cut 4 wurde angelegt")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        withCuts(row.segments);
        // Both rows use the same page and the first one ends with the track still playing, so
        // playback is stopped and reset before 1400 ms are played again.
        kvoWait(page().hostPlayback()._pausePlaybackGlobal());
        kvoWait(page().hostPlayback()._resetMain());
        captureFrom(1400);
        EXPECT_EQ(*page()._cutCapture->captureStart(), 1'000'000);
        // 1400 + 5200 = 6600 ms. Both ends go to the nearest second: 1.4 s becomes 1 s and 6.6 s
        // becomes 7 s.
        play(5200);
        // Without an explicit end the current position counts, and `false` keeps the track
        // playing. The call without arguments pauses it.
        kvoWait(page()._cutCapture->_finishCutCapture(std::nullopt, false));
        EXPECT_FALSE(page()._cutCapture->captureStart().has_value());
        EXPECT_FALSE(page()._cutCapture->captureTeamId().has_value());
        EXPECT_TRUE(page().hostPlayback().state()._mainPlaying);
        const KvoSegmentList cuts = teamA().segments();
        // Must stop the test on a mismatch, since the lines below index into the list.
        ASSERT_EQ(cuts.size(), row.count);
        EXPECT_EQ(cuts[row.index].start(), 1.0);
        EXPECT_EQ(cuts[row.index].end(), 7.0);
        EXPECT_FALSE(cuts[row.index].revision().isEmpty());
        EXPECT_EQ(notice(), row.notice);
    }
}

TEST_F(DesktopPageEightCount, CaptureWithinOneSecondStoresNothingAndPauses) {
    withCuts(KvoJson::array());
    // The capture runs from 1.6 s to 2.2 s. Both round to 2 s, which leaves a cut without length.
    captureFrom(1600);
    play(600);
    kvoWait(page()._cutCapture->_finishCutCapture());
    EXPECT_EQ(notice(), QStringLiteral("Start und Ende liegen in derselben Sekunde"));
    EXPECT_TRUE(teamA().segments().isEmpty());
    EXPECT_FALSE(page().hostPlayback().state()._mainPlaying);
    // The pause keeps the exact position and does not jump to the rounded second.
    EXPECT_EQ(positionMs(), 2200);
}

TEST_F(DesktopPageEightCount, CaptureOfATeamNoLongerSelectedIsDropped) {
    withCuts(KvoJson::array());
    // Taken before the capture, to prove later that the cut did not land in the newly selected
    // team either.
    const KvoJson teamBCuts =
        kvoWriteSegmentList(page().teamLibrary().teamById(QStringLiteral("b"))->segments());
    captureFrom(1000);
    play(3000);
    page().teamLibrary().setCurrentId(QStringLiteral("b"));
    kvoWait(page()._cutCapture->_finishCutCapture(std::nullopt, false));
    EXPECT_EQ(notice(), QStringLiteral("Cut konnte nicht gespeichert werden"));
    EXPECT_TRUE(teamA().segments().isEmpty());
    EXPECT_EQ(kvoWriteSegmentList(page().teamLibrary().teamById(QStringLiteral("b"))->segments()), teamBCuts);
}

TEST_F(DesktopPageEightCount, TrackEndFinishesTheCaptureAtTheDuration) {
    withCuts(KvoJson::array());
    captureFrom(8400);
    // 8400 + 1700 ms runs past the 10 s track. No finish call follows: reaching the end has to
    // close the capture by itself, with the duration as its end.
    play(1700);
    // Waits for both conditions, because the cleared start alone does not show that the cut has
    // been stored.
    ASSERT_TRUE(
        until([this] { return !page()._cutCapture->captureStart() && !teamA().segments().isEmpty(); }));
    EXPECT_EQ(teamA().segments().last().start(), 8.0);
    EXPECT_EQ(teamA().segments().last().end(), 10.0);
    EXPECT_FALSE(page().hostPlayback().state()._mainPlaying);
}

TEST_F(DesktopPageEightCount, CaptureRefusedOrAbandoned) {
    // An empty track path is refused up front, so playback is not even started.
    setTeams({team("a", "")}, QStringLiteral("a"));
    EXPECT_FALSE(page()._cutCapture->_canStartCutCapture());
    kvoWait(page()._cutCapture->_startCutCapture());
    EXPECT_FALSE(page()._cutCapture->captureStart().has_value());
    EXPECT_FALSE(page().hostPlayback().state()._mainPlaying);

    // Here a path is set but its playback fails, so both the start and the team of the capture
    // must be cleared again.
    setTeams({team("a", "teams/a/missing.wav")}, QStringLiteral("a"));
    kvoWait(page()._cutCapture->_startCutCapture());
    EXPECT_FALSE(page()._cutCapture->captureStart().has_value());
    EXPECT_FALSE(page()._cutCapture->captureTeamId().has_value());
    EXPECT_EQ(notice(), QStringLiteral("Wiedergabe konnte nicht gestartet werden"));
}

TEST_F(DesktopPageEightCount, RunningCaptureKeepsOtherStartsOut) {
    withCuts(KvoJson::array({KvoJson::object({{"name", "A"}, {"start", 2.0}, {"end", 5.0}})}));
    captureFrom(500);
    // Cut 0 exists and has a valid range, so the running capture is what keeps it from becoming
    // active.
    kvoWait(page().hostPlayback()._playCut(0));
    EXPECT_FALSE(page().hostPlayback().state()._activeCutIndex.has_value());
    // A global pause abandons the capture; no finish call is needed to clear its start.
    kvoWait(page().hostPlayback()._pausePlaybackGlobal());
    EXPECT_FALSE(page()._cutCapture->captureStart().has_value());
    EXPECT_FALSE(page().hostPlayback().state()._mainPlaying);
}

} // namespace
