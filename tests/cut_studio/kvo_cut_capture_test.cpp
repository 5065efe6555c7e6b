// The eight-count marking and the live cut capture on a fake host: what a press hands the page (a
// capture starts at the heard second and ends with the team holding the new cut, replaced before
// its cut is queued, the teams published before the playback), and the presses the host refuses.
#include "cut_studio/kvo_cut_capture.h"
#include "kvo_fake_clock.h"
#include "kvo_task_wait.h"
#include "kvo_test_page.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;

// The team "a" with its main track and cuts.
KvoTeam kvoCaptureTeam(const char* track, const char* cuts) {
    KvoJson a = kvoTeamMap(QStringLiteral("a"), QStringLiteral("Sparkles"));
    a["track"] = track;
    a["segments"] = KvoJson::parse(cuts);
    return KvoTeam::fromJson(a);
}

// Records every call of the capture in order into a log the test owns; the only team is "a"
// (current) with a main track and no cuts, paused at 0 of 10 s.
class KvoCutCaptureRecordingHost final : public KvoCutCaptureHost {
public:
    explicit KvoCutCaptureRecordingHost(QStringList& log) : calls(log) {
        teams = {kvoCaptureTeam("teams/a/a.wav", "[]")};
    }

    bool cutCaptureMounted() const override { return true; }
    void cutCaptureRebuild() override { calls << QStringLiteral("rebuild"); }
    void cutCaptureMarkInteraction() override { calls << QStringLiteral("interaction"); }
    std::optional<KvoTeam> cutCaptureCurrentTeam() const override {
        return teams.isEmpty() ? std::nullopt : std::optional<KvoTeam>(teams.first());
    }
    std::optional<QString> cutCaptureCurrentId() const override { return currentId; }
    std::optional<KvoTeam> cutCaptureTeamById(const QString& id) const override {
        return !teams.isEmpty() && teams.first().id() == id ? std::optional<KvoTeam>(teams.first())
                                                            : std::nullopt;
    }
    std::int64_t cutCaptureMainPosition() const override { return position; }
    std::int64_t cutCaptureMainDuration() const override { return 10'000'000; }
    bool cutCaptureMainPlaying() const override { return playing; }
    bool cutCaptureOtherPlaybackActive() const override { return otherPlaybackActive; }
    QCoro::Task<> cutCapturePlayMain() override {
        calls << QStringLiteral("play");
        playing = playStarts;
        co_return;
    }
    QCoro::Task<> cutCapturePausePlayback() override {
        calls << QStringLiteral("pause");
        playing = false;
        co_return;
    }
    void cutCaptureShowNotice(const QString& text) override { calls << QStringLiteral("notice ") + text; }
    void cutCaptureShowSuccessNotice(const QString& text) override {
        calls << QStringLiteral("success ") + text;
    }
    QString cutCaptureServerId() const override { return QStringLiteral("kvo-host"); }
    void cutCaptureReplaceCurrentTeam(const KvoTeam& team) override {
        calls << QStringLiteral("replace");
        teams = {team};
    }
    void cutCaptureQueueEvent(const QString& type, const KvoJson& payload, const QString& teamId) override {
        calls << QStringLiteral("event ") + type + QStringLiteral(" ") + teamId;
        lastPayload = payload;
    }
    void cutCaptureQueueCutUpsert(const KvoTeam& team, const KvoSegment& cut, int index) override {
        calls << QStringLiteral("upsert ") + QString::number(index);
        // The queue reads the team it is given: the new cut must be in it, and it must be the stored one.
        const KvoSegmentList cuts = team.segments();
        upsertMatchesTeam = index < cuts.size() && cuts.at(index).syncId() == cut.syncId() &&
                            cuts.at(index).revision() == cut.revision() &&
                            kvoWriteSegmentList(cuts) == kvoWriteSegmentList(teams.first().segments());
    }
    QCoro::Task<> cutCapturePushTeams() override {
        calls << QStringLiteral("push teams");
        co_return;
    }
    QCoro::Task<> cutCapturePushPlayback() override {
        calls << QStringLiteral("push playback");
        co_return;
    }
    void cutCaptureStartUnawaited(QCoro::Task<> task, const QString&) override {
        calls << QStringLiteral("unawaited");
        running.push_back(std::move(task));
    }

    QStringList& calls;
    KvoTeamList teams;
    std::optional<QString> currentId = QStringLiteral("a");
    std::int64_t position = 0;
    bool playing = false;
    bool playStarts = true;
    bool otherPlaybackActive = false;
    bool upsertMatchesTeam = false;
    KvoJson lastPayload;
    std::vector<QCoro::Task<>> running;
};

struct KvoCutCaptureUnderTest {
    KvoCutCaptureUnderTest() {
        auto owned = std::make_unique<KvoCutCaptureRecordingHost>(calls);
        host = owned.get();
        capture = std::make_unique<KvoCutCapture>(clock, random, std::move(owned));
    }
    // The calls since the last look.
    std::string takeCalls() {
        const std::string joined = calls.join(QStringLiteral(", ")).toStdString();
        calls.clear();
        return joined;
    }

    QStringList calls;
    KvoFakeClock clock;
    KvoCountingRandom random;
    KvoCutCaptureRecordingHost* host = nullptr;
    std::unique_ptr<KvoCutCapture> capture;
};

// Pressed at 1.4 s, ended at 6.6 s: the cut runs from 1 s to 7 s, into a blank first cut, else
// appended.
TEST(KvoCutCapture, FirstPressStartsAtTheHeardSecondSecondPressStoresTheCut) {
    const struct {
        const char* name;
        const char* cuts;
        int index;
        int count;
        const char* notice;
    } rows[] = {
        {"blank first cut", R"([{"name":" "}])", 0, 1, "success Cut 1 wurde gespeichert"},
        {"two named cuts", R"([{"name":"Intro","start":0,"end":4},{"name":"Stunts","start":4,"end":9}])", 2,
         3, "success Cut 3 wurde angelegt"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KvoCutCaptureUnderTest t;
        t.host->teams = {kvoCaptureTeam("teams/a/a.wav", row.cuts)};
        t.host->position = 1'400'000;
        ASSERT_TRUE(t.capture->_canStartCutCapture());
        kvoWait(t.capture->_startCutCapture());
        EXPECT_EQ(t.takeCalls(), "interaction, rebuild, play, push playback");
        EXPECT_EQ(t.capture->captureStart(), std::optional<std::int64_t>(1'000'000));
        EXPECT_EQ(t.capture->captureTeamId(), std::optional<QString>(QStringLiteral("a")));

        // A second start while one runs changes nothing.
        t.host->position = 3'000'000;
        kvoWait(t.capture->_startCutCapture());
        EXPECT_EQ(t.takeCalls(), "interaction");
        EXPECT_EQ(t.capture->captureStart(), std::optional<std::int64_t>(1'000'000));

        t.host->position = 6'600'000;
        kvoWait(t.capture->_finishCutCapture(std::nullopt, false));
        EXPECT_EQ(t.takeCalls(), "interaction, rebuild, replace, upsert " + std::to_string(row.index) +
                                     ", push teams, push playback, " + row.notice);
        EXPECT_FALSE(t.capture->captureStart().has_value());
        EXPECT_FALSE(t.capture->captureTeamId().has_value());
        EXPECT_TRUE(t.host->playing);
        EXPECT_TRUE(t.host->upsertMatchesTeam);
        const KvoSegmentList cuts = t.host->teams.first().segments();
        ASSERT_EQ(cuts.size(), row.count);
        EXPECT_EQ(cuts[row.index].start(), 1.0);
        EXPECT_EQ(cuts[row.index].end(), 7.0);
        EXPECT_FALSE(cuts[row.index].revision().isEmpty());
        EXPECT_FALSE(cuts[row.index].syncId().isEmpty());
    }
}

TEST(KvoCutCapture, StartRefusedWhileTheHostSaysSo) {
    const struct {
        const char* name;
        void (*set)(KvoCutCaptureRecordingHost&);
    } rows[] = {
        {"another playback is active", [](KvoCutCaptureRecordingHost& h) { h.otherPlaybackActive = true; }},
        {"team without a track",
         [](KvoCutCaptureRecordingHost& h) { h.teams = {kvoCaptureTeam("  ", "[]")}; }},
        {"no team", [](KvoCutCaptureRecordingHost& h) { h.teams.clear(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KvoCutCaptureUnderTest t;
        row.set(*t.host);
        EXPECT_FALSE(t.capture->_canStartCutCapture());
        kvoWait(t.capture->_startCutCapture());
        EXPECT_EQ(t.takeCalls(), "interaction");
        EXPECT_FALSE(t.capture->captureStart().has_value());
        EXPECT_FALSE(t.capture->captureTeamId().has_value());
        // Nothing runs, so an end press does nothing either.
        kvoWait(t.capture->_finishCutCapture());
        EXPECT_EQ(t.takeCalls(), "interaction");
    }
}

// A capture whose playback does not start is dropped; one that ends in its start's second, or
// after another team was chosen, stores nothing. The end press pauses first unless told not to.
TEST(KvoCutCapture, CaptureDroppedOrNotStored) {
    {
        SCOPED_TRACE("playback does not start");
        KvoCutCaptureUnderTest t;
        t.host->playStarts = false;
        kvoWait(t.capture->_startCutCapture());
        EXPECT_EQ(t.takeCalls(), "interaction, rebuild, play, rebuild, push playback, "
                                 "notice Wiedergabe konnte nicht gestartet werden");
        EXPECT_FALSE(t.capture->captureStart().has_value());
        EXPECT_FALSE(t.capture->captureTeamId().has_value());
    }
    const struct {
        const char* name;
        std::int64_t end;
        std::optional<QString> currentId;
        const char* notice;
    } rows[] = {
        {"same second", 2'400'000, QStringLiteral("a"), "notice Start und Ende liegen in derselben Sekunde"},
        {"another team chosen", 6'000'000, QStringLiteral("b"), "notice Cut konnte nicht gespeichert werden"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KvoCutCaptureUnderTest t;
        t.host->position = 1'600'000;
        kvoWait(t.capture->_startCutCapture());
        t.takeCalls();
        t.host->position = row.end;
        t.host->currentId = row.currentId;
        kvoWait(t.capture->_finishCutCapture());
        EXPECT_EQ(t.takeCalls(),
                  std::string("interaction, rebuild, pause, ") + row.notice + ", push playback");
        EXPECT_FALSE(t.capture->captureStart().has_value());
        EXPECT_FALSE(t.host->playing);
        EXPECT_TRUE(t.host->teams.first().segments().isEmpty());
    }
}

// A tap marks the heard position (clamped to the track) in the active program, queues the sorted
// anchors for the paired hosts and publishes; a tap before the last "1" only says where to go.
TEST(KvoCutCapture, EightCountMarksReachTheHost) {
    KvoCutCaptureUnderTest t;
    t.host->position = 2'800'000;
    t.capture->_markCurrentEightCountOne();
    EXPECT_EQ(t.takeCalls(), "interaction, replace, event team.eightCounts a, push teams, unawaited");
    EXPECT_EQ(t.host->teams.first().eightCountAnchors(), (KvoAnchorList{milliseconds(2'800)}));
    EXPECT_EQ(t.host->lastPayload["programId"].get<std::string>(),
              t.host->teams.first().resolvedActiveProgramId().toStdString());
    EXPECT_EQ(kvoReadEightCountAnchors(t.host->lastPayload["anchors"]), (KvoAnchorList{milliseconds(2'800)}));

    t.host->position = 1'000'000;
    t.capture->_markCurrentEightCountOne();
    EXPECT_EQ(t.takeCalls(), "notice Zum Setzen hinter die letzte 1 springen");

    t.host->position = 12'000'000;
    t.capture->_markCurrentEightCountOne();
    t.capture->_setCurrentEightCountAnchors({milliseconds(9'000), milliseconds(4'000)});
    EXPECT_EQ(kvoReadEightCountAnchors(t.host->lastPayload["anchors"]),
              (KvoAnchorList{milliseconds(4'000), milliseconds(9'000)}));
    t.capture->_undoCurrentEightCountOne();
    EXPECT_EQ(t.host->teams.first().eightCountAnchors(), (KvoAnchorList{milliseconds(4'000)}));
    t.capture->_clearCurrentEightCounts();
    EXPECT_TRUE(t.host->teams.first().eightCountAnchors().isEmpty());
    t.takeCalls();
    t.capture->_undoCurrentEightCountOne();
    t.capture->_clearCurrentEightCounts();
    EXPECT_EQ(t.takeCalls(), "");
}

} // namespace
