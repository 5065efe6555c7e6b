// Pellar batches as devices on the network send them to a built host: a third host that nobody
// paired, a device that claims a paired host's id from another address, and batches in a paired
// host's name that carry what no real peer writes (a clock far ahead, huge texts, thousands of
// cuts, more events than a sender puts in one request). The paired hosts keep converging.
#include "kvo_app_host.h"
#include "kvo_app_pellar_pair.h"
#include "kvo_pellar_journal_records.h"

#include "util/kvo_lenient.h"

#include <QDateTime>

#include <algorithm>
#include <functional>

namespace {

// Seconds since the epoch, as peers write their markers.
double hostilePellarNow() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

KvoJson hostilePellarEvent(const std::string& id, const char* type, KvoJson payload) {
    // Real peers send the team's season with every event.
    if (!payload.contains("seasonEpoch")) {
        payload["seasonEpoch"] = 1700000000.0;
    }
    return KvoJson{{"id", id},
                   {"sourceServerId", "kvo-host-b"},
                   {"createdAt", "2026-01-01T00:00:00.000Z"},
                   {"type", type},
                   {"teamId", "t1"},
                   {"payload", std::move(payload)}};
}

class HostilePellarBatches : public KvoPellarPairTest {
protected:
    // One batch in the sender's name, posted to A from the given loopback address.
    RawResponse postToA(const KvoJson& events, const char* sourceServerId = "kvo-host-b",
                        const char* from = "127.0.0.1") {
        const KvoJson body{{"sourceServerId", sourceServerId}, {"sourceName", "Halle B"}, {"events", events}};
        RawHttpClient client(a.port, QHostAddress(QString::fromLatin1(from)));
        // A batch that fills a program with the most cuts it may hold is answered once the library
        // has them all on screen: slow in a sanitizer build on a busy machine.
        client.guardMs = 180000;
        client.send(rawRequest("POST", "/api/pellar/events", "Content-Type: application/json\r\n",
                               kvoJsonCompact(body)));
        const std::optional<RawResponse> answer = client.read();
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(RawResponse{});
    }
    // The statuses A journalled for the event, in order.
    QStringList journalOfA(const std::string& eventId) {
        QStringList statuses;
        for (const KvoJson& record :
             kvoPellarJournalRecords(a.home.filePath(QStringLiteral("local/Korvanto/data/pellar_logs")))) {
            if (kvoField(record, "eventId") == eventId) {
                statuses << kvoReadText(kvoField(record, "status"));
            }
        }
        return statuses;
    }
    KvoJson teamOfA() { return kvoPellarPairTeamOf(a.state()); }
};

} // namespace

TEST_F(HostilePellarBatches, PairedHostsConvergeWhileAnUnpairedHostAndAnImpostorAreRefused) {
    b.startHost();
    ASSERT_NO_FATAL_FAILURE(startAndConnect(a));
    KvoJson seen;

    // A third host that nobody paired sends its edit as any host would: refused, nothing of it
    // kept or journalled. So is a device that claims B's id from another address.
    const double now = hostilePellarNow();
    KvoJson third = hostilePellarEvent("third-1", "team.meta", {{"name", "Dritter"}, {"teamModified", now}});
    third["sourceServerId"] = "kvo-host-c";
    const RawResponse unpaired = postToA(KvoJson::array({third}), "kvo-host-c");
    EXPECT_EQ(unpaired.status, 403);
    EXPECT_EQ(unpaired.body, R"({"ok":false,"error":"peer_not_paired"})");
    const RawResponse impostor =
        postToA(KvoJson::array({hostilePellarEvent("impostor-1", "team.meta",
                                                   {{"name", "EVIL"}, {"teamModified", now}})}),
                "kvo-host-b", "127.0.0.2");
    EXPECT_EQ(impostor.status, 403);
    EXPECT_EQ(impostor.body, R"({"ok":false,"error":"peer_not_paired"})");

    // The paired hosts still converge both ways: B's edit by A's pull, A's edit by its event,
    // which B takes once it has asked A at A's address.
    rename(b, 1, "Sprung B");
    EXPECT_TRUE(waitForTeam(
        a, [](const KvoJson& team) { return team["segments"][1]["name"] == "Sprung B"; }, seen))
        << seen;
    rename(a, 2, "Finale A");
    EXPECT_TRUE(waitForTeam(
        b, [](const KvoJson& team) { return team["segments"][2]["name"] == "Finale A"; }, seen))
        << seen;
    EXPECT_EQ(teamOfA()["name"], "Blau");
    EXPECT_TRUE(journalOfA("third-1").isEmpty());
    EXPECT_TRUE(journalOfA("impostor-1").isEmpty());
}

TEST_F(HostilePellarBatches, WhatNoRealPeerWritesIsRefusedCleanedOrCapped) {
    b.startHost();
    ASSERT_NO_FATAL_FAILURE(startAndConnect(a));
    const KvoJson before = teamOfA();
    ASSERT_EQ(before["seasonEpoch"], 1700000000.0);
    const double now = hostilePellarNow();

    // Markers from a clock far ahead, or no number at all: neither taken nor acknowledged, and
    // journalled once however often they come.
    struct Marker {
        const char* id;
        const char* type;
        KvoJson payload;
    };
    const Marker markers[] = {
        {"far-season", "team.season.reset", {{"seasonEpoch", 1e300}, {"seasonLabel", "Weg"}}},
        {"far-meta", "team.meta", {{"name", "EVIL"}, {"teamModified", 1e300}}},
        {"two-days", "team.meta", {{"name", "EVIL"}, {"teamModified", now + 2 * 86400}}},
        {"no-number", "team.meta", {{"name", "EVIL"}, {"teamModified", "Infinity"}}},
    };
    for (const Marker& marker : markers) {
        SCOPED_TRACE(marker.id);
        const KvoJson events = KvoJson::array({hostilePellarEvent(marker.id, marker.type, marker.payload)});
        for (int attempt = 0; attempt < 2; ++attempt) {
            const RawResponse answer = postToA(events);
            ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
            const KvoJson receipt = KvoAppHost::json(answer);
            EXPECT_EQ(receipt["acked"], KvoJson::array());
            EXPECT_EQ(receipt["outcomes"][marker.id], "refused");
        }
    }
    // An event that is journalled after them shows that their lines are written.
    const RawResponse unknownTeam =
        postToA(KvoJson::array({KvoJson{{"id", "other-team"},
                                        {"sourceServerId", "kvo-host-b"},
                                        {"type", "team.meta"},
                                        {"teamId", "t9"},
                                        {"payload", {{"name", "X"}, {"teamModified", now}}}}}));
    EXPECT_EQ(KvoAppHost::json(unknownTeam)["acked"], KvoJson::array({"other-team"}));
    EXPECT_TRUE(
        kvoPollAppsUntil(teamDeadlineMs, [&]() { return !journalOfA("other-team").isEmpty(); }));
    for (const Marker& marker : markers) {
        EXPECT_EQ(journalOfA(marker.id), QStringList{QStringLiteral("refused_marker")}) << marker.id;
    }
    KvoJson team = teamOfA();
    EXPECT_EQ(team["name"], "Blau");
    EXPECT_EQ(team["seasonEpoch"], 1700000000.0);
    EXPECT_EQ(team["teamModified"], before["teamModified"]);

    // A long name with control characters is cleaned and cut to 120 units.
    const std::string longName = "\x07"
                                 "Blau\u202e " +
                                 std::string(300000, 'x');
    KvoJson receipt = KvoAppHost::json(postToA(KvoJson::array(
        {hostilePellarEvent("long-name", "team.meta", {{"name", longName}, {"teamModified", now}})})));
    EXPECT_EQ(receipt["outcomes"]["long-name"], "applied");
    team = teamOfA();
    EXPECT_EQ(kvoReadText(team["name"]), QStringLiteral("Blau ") + QString(115, QLatin1Char('x')));

    // Thousands of cuts in one event: the program keeps at most 500.
    KvoJson cuts = KvoJson::array();
    for (int i = 0; i < 3000; ++i) {
        cuts.push_back({{"name", "c"},
                        {"start", i},
                        {"end", i + 1},
                        {"syncId", "flood-" + std::to_string(i)},
                        {"revision", "r" + std::to_string(i)}});
    }
    receipt = KvoAppHost::json(postToA(KvoJson::array({hostilePellarEvent(
        "cut-flood", "team.segments",
        {{"programId", "p1"}, {"segments", cuts}, {"teamModified", hostilePellarNow()}})})));
    EXPECT_EQ(receipt["acked"], KvoJson::array({"cut-flood"}));
    EXPECT_EQ(teamOfA()["segments"].size(), 500u);

    // More events than a sender puts in one request: refused whole.
    KvoJson many = KvoJson::array();
    for (int i = 0; i < 201; ++i) {
        many.push_back(hostilePellarEvent("many-" + std::to_string(i), "team.meta",
                                          {{"name", "Viele"}, {"teamModified", now + 1}}));
    }
    const RawResponse tooMany = postToA(many);
    EXPECT_EQ(tooMany.status, 413);
    EXPECT_EQ(tooMany.body, R"({"ok":false,"error":"payload_too_large"})");
    EXPECT_NE(teamOfA()["name"], "Viele");

    // An id that is no short text gets no answer of its own and changes nothing.
    receipt = KvoAppHost::json(postToA(KvoJson::array({hostilePellarEvent(
        std::string(129, 'i'), "team.meta", {{"name", "Lange ID"}, {"teamModified", now + 2}})})));
    EXPECT_EQ(receipt["acked"], KvoJson::array());
    EXPECT_EQ(receipt["outcomes"], KvoJson::object());
    EXPECT_NE(teamOfA()["name"], "Lange ID");

    // B was never asked to follow any of it.
    const KvoJson teamOfB = kvoPellarPairTeamOf(b.state());
    EXPECT_EQ(teamOfB["seasonEpoch"], 1700000000.0);
}
