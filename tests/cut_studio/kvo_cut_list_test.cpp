// The cut-list operations on a fake host: the order in which each edit reaches the page (the team
// is replaced before its Pellar event is queued, so the event carries the edited team's markers,
// and the teams are published last), and a delete answered after its owner went away.
#include "cut_studio/kvo_cut_dialogs.h"
#include "cut_studio/kvo_cut_list.h"
#include "kvo_fake_clock.h"
#include "kvo_task_wait.h"
#include "kvo_test_page.h"
#include "store/kvo_dialog_outcome.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Records every call of the cut list in order into a log the test owns; the teams are "a"
// (current) with three cuts and two extra tracks.
class KvoCutListRecordingHost final : public KvoCutListHost {
public:
    explicit KvoCutListRecordingHost(QStringList& log) : calls(log) {
        KvoJson a = kvoTeamMap(QStringLiteral("a"), QStringLiteral("Sparkles"));
        a["segments"] = KvoJson::parse(R"([{"name":"Intro","start":0,"end":10,"syncId":"cut-a"},
                                           {"name":"Stunts","start":10,"end":40,"syncId":"cut-b"},
                                           {"name":"Finale","start":40,"syncId":"cut-c"}])");
        a["extraTracks"] = KvoJson::parse(R"([{"id":"x1","name":"Jubel 1","track":"teams/a/x1.wav"},
                                              {"id":"x2","name":"Jubel 2","track":"teams/a/x2.wav"}])");
        teams = {KvoTeam::fromJson(a)};
    }

    bool cutListMounted() const override { return mounted; }
    void cutListRebuild() override { calls << QStringLiteral("rebuild"); }
    void cutListMarkInteraction() override { calls << QStringLiteral("interaction"); }
    std::optional<KvoTeam> cutListCurrentTeam() const override {
        return teams.isEmpty() ? std::nullopt : std::optional<KvoTeam>(teams.first());
    }
    std::optional<KvoTeam> cutListTeamById(const QString& id) const override {
        return !teams.isEmpty() && teams.first().id() == id ? std::optional<KvoTeam>(teams.first())
                                                            : std::nullopt;
    }
    void cutListSetTeams(KvoTeamList next) override { teams = std::move(next); }
    std::optional<int> cutListActiveCutIndex() const override { return std::nullopt; }
    void cutListSetActiveCutIndex(std::optional<int>) override {}
    bool cutListEditRefusedByPlayback() const override { return false; }
    std::int64_t cutListMainDuration() const override { return 0; }
    void cutListShowNotice(const QString& text) override { calls << QStringLiteral("notice ") + text; }
    QString cutListServerId() const override { return QStringLiteral("kvo-host"); }
    void cutListReplaceCurrentTeam(const KvoTeam& team) override {
        calls << QStringLiteral("replace");
        teams = {team};
    }
    void cutListQueueEvent(const QString& type, const KvoJson&, const QString&) override {
        calls << QStringLiteral("event ") + type;
    }
    void cutListQueueCutUpsert(const KvoTeam&, const KvoSegment& cut, int index) override {
        calls << QStringLiteral("upsert");
        // The queue reads the team as it is now: the edited cut must already be in place.
        const KvoSegmentList cuts = teams.first().segments();
        upsertMatchesTeam = index < cuts.size() && cuts.at(index).revision() == cut.revision();
    }
    QCoro::Task<> cutListPushTeams() override {
        calls << QStringLiteral("push");
        co_return;
    }
    void cutListStartUnawaited(QCoro::Task<> task, const QString&) override {
        calls << QStringLiteral("unawaited");
        running.push_back(std::move(task));
    }

    QStringList& calls;
    KvoTeamList teams;
    bool mounted = true;
    std::vector<QCoro::Task<>> running;
    bool upsertMatchesTeam = false;
};

// Answers the delete question when the test says so.
class KvoCutListLateDialogs final : public KvoCutDialogs {
public:
    QCoro::Task<std::optional<bool>> confirmCutDelete() override {
        pending = std::make_shared<KvoDialogOutcome<bool>>();
        auto waiting = kvoWaitFor(pending);
        co_return co_await waiting;
    }
    std::shared_ptr<KvoDialogOutcome<bool>> pending;
};

struct KvoCutListUnderTest {
    KvoCutListUnderTest() {
        auto owned = std::make_unique<KvoCutListRecordingHost>(calls);
        host = owned.get();
        list = std::make_unique<KvoCutList>(clock, random, std::move(owned));
        list->setCutDialogs(&dialogs);
    }

    QStringList calls;
    KvoFakeClock clock;
    KvoCountingRandom random;
    KvoCutListLateDialogs dialogs;
    KvoCutListRecordingHost* host = nullptr;
    std::unique_ptr<KvoCutList> list;
};

TEST(KvoCutList, EachEditReplacesTheTeamBeforeItQueuesAndPublishesLast) {
    const QStringList contentEdit{"interaction", "replace", "upsert", "push", "unawaited"};
    const struct {
        const char* name;
        std::function<void(KvoCutList&, KvoCutListLateDialogs&)> edit;
        QStringList calls;
    } rows[] = {
        {"time",
         [](KvoCutList& list, auto&) { list._setCurrentSegmentTime(1, QStringLiteral("0:30"), true); },
         contentEdit},
        {"name", [](KvoCutList& list, auto&) { list._setCurrentSegmentName(1, QStringLiteral("Pyramide")); },
         contentEdit},
        {"add in reorder mode",
         [](KvoCutList& list, auto&) {
             list._segmentReorderMode = true;
             list._addCurrentSegment();
         },
         {"interaction", "replace", "upsert", "rebuild", "push", "unawaited"}},
        {"delete twice (the two extra tracks keep reorder mode)",
         [](KvoCutList& list, KvoCutListLateDialogs& dialogs) {
             list._segmentReorderMode = true;
             list.deleteCurrentSegment(0);
             dialogs.pending->complete(true);
             auto second = list._deleteCurrentSegment(0);
             dialogs.pending->complete(true);
             kvoWait(std::move(second));
         },
         {"interaction", "unawaited", "replace", "event team.cut.delete", "push", "interaction", "replace",
          "event team.cut.delete", "push"}},
        {"cut order",
         [](KvoCutList& list, auto&) { list._reorderCurrentSegments(0, 2); },
         {"interaction", "replace", "event team.cuts.order", "push", "unawaited"}},
        {"extra-track order",
         [](KvoCutList& list, auto&) { list._reorderCurrentExtraTracks(1, 0); },
         {"interaction", "replace", "event team.extraTracks", "push", "unawaited"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KvoCutListUnderTest t;
        row.edit(*t.list, t.dialogs);
        EXPECT_EQ(t.calls.join(QStringLiteral(", ")).toStdString(),
                  row.calls.join(QStringLiteral(", ")).toStdString());
        if (row.calls.contains(QStringLiteral("upsert"))) {
            EXPECT_TRUE(t.host->upsertMatchesTeam);
        }
    }
}

// The dialog answers "Löschen" only after the page left the screen, or after the page (and with it
// the cut list and its host) was deleted: nothing is removed, the host is not touched again.
TEST(KvoCutList, DeleteAnsweredAfterItsOwnerWentAway) {
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "off screen");
        KvoCutListUnderTest t;
        t.list->_segmentReorderMode = true;
        auto deleting = t.list->_deleteCurrentSegment(0);
        if (deleted) {
            t.list.reset();
        } else {
            t.host->mounted = false;
        }
        t.dialogs.pending->complete(true);
        kvoWait(std::move(deleting));
        EXPECT_EQ(t.calls.join(QStringLiteral(", ")).toStdString(), "interaction");
        if (!deleted) {
            EXPECT_EQ(t.host->teams.first().segments().size(), 3);
        }
    }
}

} // namespace
