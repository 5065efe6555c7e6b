// The pure rules of Pellar: addresses, markers, recipients, backoff, batches, and the queue.
#include "kvo_pellar_test_support.h"

#include "model/kvo_team.h"
#include "sync/kvo_pellar_batches.h"
#include "sync/kvo_pellar_peer_base.h"
#include "sync/kvo_pellar_recipients.h"
#include "sync/kvo_pellar_retry.h"
#include "util/kvo_base36.h"
#include "util/kvo_iso_time.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <limits>

namespace {

// The first tests check free functions and small readers with tables; the later ones drive the
// queue of a KvoPellarSync held by a fixture. A queued event takes its recipients from the peer
// set and the id-to-address map, and its markers from the host's teams. It then lands in the
// outbox and a journal file, the host saves, and a send timer starts. Peers must therefore be set
// before an event is queued, or nothing is stored. Ids, times and markers come from the fixture's
// clock, which lets the tests expect exact values.
TEST(PellarPeerBase, NormalisesTypedAndScannedAddresses) {
    const struct {
        const char* input;
        const char* expected; // "" = none
    } cases[] = {
        {"192.168.178.42", "http://192.168.178.42:8000"},
        {"https://10.0.0.9", "https://10.0.0.9:8000"},
        {"10.0.0.7:9000/remote?x=1", "http://10.0.0.7:9000"},
        {" 192.168.1.5 : 8100 ", "http://192.168.1.5:8100"},
        {"http://10.0.0.1:8000/", "http://10.0.0.1:8000"},
        {R"({"url":"http://10.0.0.2:8000/remote"})", "http://10.0.0.2:8000"},
        {R"({"target":"10.0.0.3"})", "http://10.0.0.3:8000"},
        {R"({"url":null,"target":"10.0.0.4:9"})", "http://10.0.0.4:9"},
        // A blank url leaves the text as it is: a JSON text is no address.
        {R"({"url":"  ","target":"10.0.0.4"})", ""},
        {"", ""},
        {"   ", ""},
        {"http://", ""},
    };
    for (const auto& c : cases) {
        const std::optional<QUrl> base = kvoNormalizePellarPeerBase(QString::fromUtf8(c.input));
        // A refused address is turned into an empty text, so one comparison covers both outcomes.
        EXPECT_EQ(base ? kvoPellarPeerBaseText(*base) : QString(), QString::fromUtf8(c.expected)) << c.input;
    }
    // The result is dereferenced unchecked, which is valid because a bare IPv4 address always
    // yields a base.
    const QUrl uri = kvoPellarPeerUri(*kvoNormalizePellarPeerBase(QStringLiteral("10.0.0.7")),
                                      QStringLiteral("/api/pellar/events"));
    EXPECT_EQ(uri.toString(), QStringLiteral("http://10.0.0.7:8000/api/pellar/events"));
    // The host comes back without the brackets that an IPv6 address needs inside a URL.
    EXPECT_EQ(kvoPellarPeerHost(QStringLiteral("http://[::1]:8000")), QStringLiteral("::1"));
}

TEST(PellarServerId, MadeOnceFromTheClockAndKeptWhenStored) {
    KvoPellarFixture f;
    // The first group is the creation time in base 36, and the tail is one to four base 36 digits.
    const QRegularExpression form(QStringLiteral("^kvo-([0-9a-z]+)-[0-9a-z]{1,4}$"));
    // A null text and a blank one both count as no stored id, so each leads to a new one.
    for (const QString& stored : {QString(), QStringLiteral("   ")}) {
        f.preferences.setString(QStringLiteral("kvo_pellar_server_id"), stored);
        const QString id = f.sync._loadOrCreatePellarServerId();
        const auto match = form.match(id);
        ASSERT_TRUE(match.hasMatch()) << id.toStdString();
        // This holds because the fixture's clock stands still between the creation of the id and
        // this comparison.
        EXPECT_EQ(match.captured(1), kvoBase36(f.clock.nowMillis()));
        // The new id must be stored at once, otherwise the next load would make another and peers
        // would see a different host.
        EXPECT_EQ(f.preferences.getString(QStringLiteral("kvo_pellar_server_id")), id);
    }
    // A stored id is not checked against the form of generated ones; only the blanks around it are
    // removed.
    f.preferences.setString(QStringLiteral("kvo_pellar_server_id"), QStringLiteral(" kvo-kept \n"));
    EXPECT_EQ(f.sync._loadOrCreatePellarServerId(), QStringLiteral("kvo-kept"));
}

TEST(PellarMarkers, ReadLenientlyAndNeverNonFinite) {
    // A null teamModified passes the search on to _ts, but an unreadable one ends it: with "kein"
    // the result is empty although _ts holds 3.
    const struct {
        KvoJson map;
        std::optional<double> expected;
    } teamMarkers[] = {
        {KvoJson::object({{"teamModified", nullptr}, {"_ts", "12.5"}}), 12.5},
        {KvoJson::object({{"teamModified", "kein"}, {"_ts", 3}}), std::nullopt},
        {KvoJson::object({{"modified", 7}}), 7.0},
        {KvoJson::object({{"teamModified", "NaN"}}), std::nullopt},
        {KvoJson::object(), std::nullopt},
    };
    for (const auto& c : teamMarkers) {
        EXPECT_EQ(KvoPellarSync::_readTeamModifiedMarker(c.map), c.expected) << c.map;
    }
    // Text is trimmed and read as a number, and true is not taken as 1. "1e400" is too large for a
    // double, so it has no finite value and is dropped like Infinity.
    const struct {
        KvoJson value;
        std::optional<double> expected;
    } markers[] = {
        {true, std::nullopt},
        {" 7.25 ", 7.25},
        {3, 3.0},
        {"NaN", std::nullopt},
        {"Infinity", std::nullopt},
        {"-Infinity", std::nullopt},
        {"1e400", std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& c : markers) {
        EXPECT_EQ(KvoPellarSync::_readMarker(c.value), c.expected) << c.value;
    }
    KvoPellarFixture f;
    // The last 999 microseconds are cut off, not rounded: the marker ends in .123, not .124.
    f.clock.setWallMicros(1'700'000'000'123'999);
    EXPECT_DOUBLE_EQ(f.sync._nowMarker(), 1'700'000'000.123);
}

TEST(PellarDeliveryRules, CompleteRetryDelayAndBatchesFollowTheirTables) {
    // Every target must have acknowledged. Acknowledgements from others do no harm, and an event
    // without targets is complete.
    const struct {
        QStringList acked;
        QStringList targets;
        bool complete;
    } deliveries[] = {
        {{}, {}, true},     {{"a"}, {"a"}, true}, {{"a", "b"}, {"b"}, true}, {{"a"}, {"a", "b"}, false},
        {{}, {"a"}, false},
    };
    for (const auto& c : deliveries) {
        EXPECT_EQ(pellarDeliveryComplete(c.acked, c.targets), c.complete) << c.acked.join(',').toStdString();
    }
    // Counts below 1 use the first delay and counts above 5 the last, so a long outage never
    // raises the wait beyond 300 seconds.
    const std::pair<int, int> delays[] = {{-3, 12}, {0, 12},  {1, 12},  {2, 30},    {3, 60},
                                          {4, 120}, {5, 300}, {6, 300}, {1000, 300}};
    for (const auto& [failures, seconds] : delays) {
        EXPECT_EQ(pellarRetryDelayForFailures(failures), seconds) << failures;
    }

    // Only the number of events in each part is compared, which is enough to show where the cuts
    // fall.
    const auto sizes = [](const std::vector<std::vector<KvoJson>>& parts) {
        std::vector<std::size_t> result;
        for (const auto& part : parts) {
            result.push_back(part.size());
        }
        return result;
    };
    std::vector<KvoJson> small(450, KvoJson::object({{"id", "e"}}));
    // These events are far below the byte limit, so the count limit alone makes the cuts.
    EXPECT_EQ(sizes(kvoSplitPellarBatch(small, 200, 1024 * 1024)), (std::vector<std::size_t>{200, 200, 50}));
    const KvoJson big = KvoJson::object({{"p", std::string(600'000, 'x')}});
    const KvoJson huge = KvoJson::object({{"p", std::string(2'000'000, 'x')}});
    // The first big event and the small one fit together at about 600,000 bytes. A second big one
    // would bring them to about 1.2 million, above 1,048,576, so it opens a new part. The huge
    // event exceeds the limit by itself and gets its own part, and the last small event does not
    // join it.
    EXPECT_EQ(sizes(kvoSplitPellarBatch({big, small[0], big, huge, small[0]}, 200, 1024 * 1024)),
              (std::vector<std::size_t>{2, 1, 1, 1}))
        << "a part holds at most 1 MiB of events; a larger one goes alone";
}

// Builds a team through its JSON reader. Without a value for modified the key is left out
// altogether, so that a team without a marker differs from one whose marker is 0.
KvoTeam teamWith(const char* id, std::optional<double> modified, double seasonEpoch, const char* label) {
    KvoJson map =
        KvoJson::object({{"id", id}, {"name", id}, {"seasonEpoch", seasonEpoch}, {"seasonLabel", label}});
    if (modified) {
        map["teamModified"] = *modified;
    }
    return KvoTeam::fromJson(map);
}

// Each test gets a fresh fixture, and with it an empty outbox and no peers.
class PellarQueue : public ::testing::Test {
protected:
    KvoPellarFixture f;
    // Returns the live list, not a copy, so a test sees the changes that the sync object makes to
    // queued events and can change them itself.
    KvoSharedJsonList& outbox() { return f.sync._pellarOutbox; }
    QStringList journalFiles() const { return QDir(f.journalDir()).entryList(QDir::Files); }
};

TEST_F(PellarQueue, WithoutAPeerNothingIsStoredJournalledOrSaved) {
    f.sync._queuePellarEvent(QStringLiteral("team.volumes"), KvoJson::object({{"volMain", 5}}),
                             QStringLiteral("a"));
    // Here a peer address exists, but it belongs to the host's own id. The event must still count
    // as having no recipient, or the host would keep events for itself.
    f.sync._pellarPeerAddressByServerId.insertOrAssign(QStringLiteral("kvo-self"),
                                                       QStringLiteral("http://127.0.0.2:8000"));
    f.sync._pellarPeers.insert(QStringLiteral("http://127.0.0.2:8000"));
    f.sync._queuePellarEvent(QStringLiteral("team.volumes"), KvoJson::object({{"volMain", 5}}),
                             QStringLiteral("a"));
    EXPECT_TRUE(outbox().empty()) << "the own id is no peer";
    EXPECT_EQ(f.host.saves, 0);
    EXPECT_TRUE(journalFiles().isEmpty());
    // No timer may run either, as there is nothing to send.
    EXPECT_EQ(f.clock.activeTimerCount(), 0);
}

TEST_F(PellarQueue, RecordHasItsIdTimeRecipientsAndKeyOrder) {
    // This peer has no entry in the id map, so the event can name it only by its address.
    f.sync._pellarPeers.insert(QStringLiteral("http://127.0.0.3:8000"));
    f.sync._pellarPeerAddressByServerId.insertOrAssign(QStringLiteral("kvo-self"),
                                                       QStringLiteral("http://127.0.0.9:8000"));
    f.sync._pellarPeerAddressByServerId.insertOrAssign(QStringLiteral("kvo-b"),
                                                       QStringLiteral("http://127.0.0.2:8000"));
    f.sync._pellarPeers.insert(QStringLiteral("http://127.0.0.2:8000"));
    // The id and createdAt both contain this time, so it is fixed just before the event is queued.
    f.clock.setWallMicros(1'760'000'000'123'456);
    f.sync._queuePellarEvent(QStringLiteral("teams.reorder"), KvoJson::object({{"order", {"a"}}}));
    ASSERT_EQ(outbox().size(), 1u);
    const KvoJson& event = outbox()[0];
    // The order of the keys is compared too, not only their presence.
    EXPECT_EQ(kvoJsonKeys(event), QStringList({"id", "sourceServerId", "createdAt", "type", "targetServerIds",
                                               "ackedServerIds", "unresolvedTargetAddresses", "payload"}))
        << "no teamId key for an event without a team";
    EXPECT_EQ(event["id"], "kvo-self_1760000000123456_7") << "random 7 of the counting source in base 36";
    EXPECT_EQ(event["createdAt"], kvoToUtf8(kvoIsoFromMicros(1'760'000'000'123'456)));
    EXPECT_EQ(event["targetServerIds"], KvoJson::array({"kvo-b"}))
        << "the own id listed for a peer is no target";
    EXPECT_EQ(event["unresolvedTargetAddresses"], KvoJson::array({"http://127.0.0.3:8000"}));
    EXPECT_EQ(event["payload"], KvoJson::object({{"order", {"a"}}}));
    EXPECT_EQ(f.host.saves, 1);
    EXPECT_EQ(f.clock.activeTimerCount(), 1) << "the send debounce";
    EXPECT_EQ(journalFiles().size(), 1);
}

TEST_F(PellarQueue, UnresolvedAddressTurnsIntoItsServerIdOnce) {
    const QString address = QStringLiteral("http://127.0.0.2:8000");
    f.sync._pellarPeers.insert(address);
    f.sync._queuePellarEvent(QStringLiteral("team.czTrack"), KvoJson::object({{"czTrack", ""}}),
                             QStringLiteral("a"));
    // The reference stays usable because no other event is queued in this test. The calls below
    // rewrite this very record in the outbox.
    KvoJson& event = outbox()[0];
    EXPECT_EQ(event["targetServerIds"], KvoJson::array());
    EXPECT_EQ(event["unresolvedTargetAddresses"], KvoJson::array({kvoToUtf8(address)}));
    EXPECT_TRUE(f.sync._pellarEventPendingForAddress(event, address)) << "pending for the unresolved address";
    // An empty target list alone would count as complete; the unresolved address is what keeps the
    // event open.
    EXPECT_FALSE(f.sync._pellarEventFullyAcknowledged(event));

    f.sync._pellarPeerAddressByServerId.insertOrAssign(QStringLiteral("kvo-b"), address);
    // The question has a side effect: once the address has a known id, the call moves it from the
    // unresolved list to targetServerIds.
    EXPECT_TRUE(f.sync._pellarEventPendingForAddress(event, address));
    EXPECT_EQ(event["targetServerIds"], KvoJson::array({"kvo-b"}));
    EXPECT_EQ(event["unresolvedTargetAddresses"], KvoJson::array()) << "rewritten, empty";
    // Acknowledgements are recorded by server id, so an address has to be resolved before its peer
    // can complete the event.
    kvoAddPellarAcknowledgement(event, QStringLiteral("kvo-b"));
    EXPECT_FALSE(f.sync._pellarEventPendingForAddress(event, address));
    EXPECT_TRUE(f.sync._pellarEventFullyAcknowledged(event));
    // Recipients are fixed when the event is queued, so a later peer does not receive old events
    // from the queue.
    EXPECT_FALSE(f.sync._pellarEventPendingForAddress(event, QStringLiteral("http://127.0.0.3:8000")))
        << "a peer added later is no recipient";
}

TEST_F(PellarQueue, OnlyVolumesAndEightCountsOfOneTeamCoalesce) {
    f.sync._pellarPeers.insert(QStringLiteral("http://127.0.0.2:8000"));
    // The value v serves as a serial number, which lets the end of the test tell which events
    // survived. A null team queues an event without a team.
    const auto queue = [&](const char* type, const char* team, int value) {
        f.sync._queuePellarEvent(QString::fromUtf8(type), KvoJson::object({{"v", value}}),
                                 team ? std::optional<QString>(QString::fromUtf8(team)) : std::nullopt);
    };
    queue("team.volumes", "a", 1);
    queue("team.cut.upsert", "a", 2);
    queue("team.volumes", "b", 3);
    queue("team.eightCounts", "a", 4);
    queue("team.cut.upsert", "a", 5);
    queue("team.volumes", "a", 6);
    queue("team.eightCounts", "a", 7);
    queue("teams.reorder", nullptr, 8);
    queue("teams.reorder", nullptr, 9);
    std::vector<int> left;
    for (const KvoJson& event : outbox()) {
        left.push_back(event["payload"]["v"].get<int>());
    }
    // Event 6 replaces 1, and 7 replaces 4. Event 3 stays because it belongs to team b, and cuts
    // and reorders are kept one by one. The newer event goes to the end instead of taking the old
    // place, so 6 comes after cut 5 and the order of sending stays the order of the edits.
    EXPECT_EQ(left, (std::vector<int>{2, 3, 5, 6, 7, 8, 9}));
}

TEST_F(PellarQueue, MarkersComeFromTheTeamUnlessThePayloadCarriesTeamModified) {
    f.sync._pellarPeers.insert(QStringLiteral("http://127.0.0.2:8000"));
    // The second team has no team marker and an empty season label, which shows what is left out
    // of a payload and what is not.
    f.host.teams = {teamWith("full", 100.5, 7.0, "2025"), teamWith("plain", std::nullopt, 0.0, "")};
    // Keys already in the payload are kept and only the absent ones are filled in. A given
    // teamModified stops this completely, so not even the season is added. An empty label is left
    // out, but a season of 0.0 is sent. For a team the host does not have, the payload stays as it
    // is.
    const struct {
        const char* team;
        KvoJson payload;
        KvoJson expected;
    } cases[] = {
        {"full", KvoJson::object({{"x", 1}}),
         KvoJson::object({{"x", 1}, {"teamModified", 100.5}, {"seasonEpoch", 7.0}, {"seasonLabel", "2025"}})},
        {"full", KvoJson::object({{"seasonEpoch", 3.0}, {"seasonLabel", "alt"}}),
         KvoJson::object({{"seasonEpoch", 3.0}, {"seasonLabel", "alt"}, {"teamModified", 100.5}})},
        {"full", KvoJson::object({{"teamModified", 1.0}}), KvoJson::object({{"teamModified", 1.0}})},
        {"plain", KvoJson::object(), KvoJson::object({{"seasonEpoch", 0.0}})},
        {"missing", KvoJson::object({{"x", 1}}), KvoJson::object({{"x", 1}})},
    };
    for (const auto& c : cases) {
        f.sync._queuePellarEvent(QStringLiteral("team.czTrack"), c.payload, QString::fromUtf8(c.team));
        EXPECT_EQ(outbox().back()["payload"], c.expected) << c.team << " " << c.payload;
    }
    // This team is not among the host's teams, so the program id can only come from the team
    // passed in.
    const KvoTeam withProgram = KvoTeam::fromJson(KvoJson::object(
        {{"id", "p"},
         {"name", "p"},
         {"activeProgramId", "prog-2"},
         {"mainPrograms", {{{"id", "prog-1"}, {"name", "A"}}, {{"id", "prog-2"}, {"name", "B"}}}}}));
    const KvoSegment cut = KvoSegment::fromJson(KvoJson::object({{"name", "Cut"}, {"start", 1}, {"end", 2}}));
    // Without a program argument the active program is used, here the second in the list, not the
    // first.
    f.sync._queueCutUpsert(withProgram, cut, 4);
    EXPECT_EQ(outbox().back()["payload"]["programId"], "prog-2");
    EXPECT_EQ(outbox().back()["payload"]["index"], 4);
    // A program given by the caller wins over the active one.
    f.sync._queueCutUpsert(withProgram, cut, 0, QStringLiteral("prog-1"));
    EXPECT_EQ(outbox().back()["payload"]["programId"], "prog-1");
}

// An event that sets a team-level value marks that value as set here now, with or without a peer
// (then the team is saved), and carries the value's marker; other events leave the markers alone.
// The volumes are marked at their edit, each on its own: their event carries each one's marker and,
// for peers that keep one marker for both, the later of them.
TEST_F(PellarQueue, TeamLevelValuesAreMarkedAndCarryTheirMarker) {
    // The old team marker of 100.5 is the fallback for each value that has no marker of its own.
    // The two programs show which one a marker key was built for.
    KvoJson map = KvoJson::object({{"id", "full"},
                                   {"teamModified", 100.5},
                                   {"activeProgramId", "p2"},
                                   {"mainPrograms", {{{"id", "p1"}}, {{"id", "p2"}}}}});
    f.host.teams = {KvoTeam::fromJson(map)};
    // The integer division drops the microseconds before the value becomes seconds. The markers
    // below are compared exactly, so the expected time has to be cut in the same way.
    const double now = static_cast<double>(f.clock.nowMicros() / 1000) / 1000.0;
    const KvoFieldMarker own{now, QStringLiteral("kvo-self")};
    // A fallback marker has no author, which tells it apart from a marker set by a host.
    const KvoFieldMarker legacy{100.5, QString()};
    // Looks the team up again at each call, so it sees what the latest call wrote.
    const auto marker = [&](const QString& key) { return f.host.teams.at(0).fieldMarkers().marker(key); };

    f.sync._queuePellarEvent(QStringLiteral("team.pauseResetMode"),
                             KvoJson::object({{"pauseResetMode", true}}), QStringLiteral("full"));
    EXPECT_TRUE(outbox().empty());
    EXPECT_EQ(marker(kvoFieldKeyPauseResetMode()), own);
    // Only the value named by the event is marked; the others keep their fallback.
    EXPECT_EQ(marker(kvoFieldKeyMeta()), legacy);
    EXPECT_EQ(f.host.saves, 1) << "the marker is saved without a peer too";

    f.sync._pellarPeers.insert(QStringLiteral("http://127.0.0.2:8000"));
    // Program ids are trimmed, so " p1 " marks the counts of p1, and an empty one stands for the
    // active program. The cut order still expects p2 after the activeProgram event for p1, as
    // queuing an event marks the team but does not change its values.
    const struct {
        const char* type;
        KvoJson payload;
        QString key; // empty: no field marker
    } cases[] = {
        {"team.pauseResetMode", KvoJson::object({{"pauseResetMode", true}}), kvoFieldKeyPauseResetMode()},
        {"team.activeProgram", KvoJson::object({{"programId", "p1"}}), kvoFieldKeyActiveProgram()},
        {"team.eightCounts", KvoJson::object({{"programId", " p1 "}}), kvoFieldKeyEightCounts("p1")},
        {"team.cuts.order", KvoJson::object({{"order", {"a"}}, {"programId", ""}}),
         kvoFieldKeyCutOrder("p2")},
        {"team.cut.upsert", KvoJson::object({{"index", 0}}), QString()},
        {"team.extraTracks", KvoJson::object(), QString()},
        {"team.volumes", KvoJson::object({{"volMain", 5}, {"volCz", 7}}), QString()},
    };
    for (const auto& c : cases) {
        // The clock moves before each row, so a marker left by an earlier row cannot pass for a
        // new one.
        f.clock.advance(5);
        const KvoFieldMarker stamp{static_cast<double>(f.clock.nowMicros() / 1000) / 1000.0,
                                   QStringLiteral("kvo-self")};
        const KvoTeamFieldMarkers before = f.host.teams.at(0).fieldMarkers();
        f.sync._queuePellarEvent(QString::fromLatin1(c.type), c.payload, QStringLiteral("full"));
        const KvoJson& payload = outbox().back()["payload"];
        // For events without a field marker the whole marker set must stay equal, not just one
        // key.
        if (c.key.isEmpty()) {
            EXPECT_EQ(f.host.teams.at(0).fieldMarkers(), before) << c.type;
            continue;
        }
        EXPECT_EQ(marker(c.key), stamp) << c.type;
        EXPECT_EQ(payload["fieldModified"], stamp.at) << c.type;
        EXPECT_EQ(payload["fieldModifiedBy"], "kvo-self") << c.type;
        EXPECT_EQ(payload["teamModified"], 100.5) << c.type << ": the team marker travels as before";
    }
    // The first event of this test was queued without a peer and never stored, so index 4 is the
    // fifth row of the table, the cut.
    EXPECT_FALSE(outbox()[4]["payload"].contains("fieldModified")) << "a cut event carries no field marker";

    // The count-track volume edited here: its own marker moves, the main volume keeps its fallback.
    f.clock.advance(5);
    const KvoFieldMarker czStamp{static_cast<double>(f.clock.nowMicros() / 1000) / 1000.0,
                                 QStringLiteral("kvo-self")};
    // The edit is noted when it happens, separately from the event that sends it later.
    f.sync._notePellarLocalFieldEdit(kvoFieldKeyVolCz(), QStringLiteral("full"));
    EXPECT_EQ(marker(kvoFieldKeyVolCz()), czStamp);
    EXPECT_EQ(marker(kvoFieldKeyVolMain()), legacy);
    // Time passes between edit and event, so an event that set the marker again would show a later
    // time than czStamp.
    f.clock.advance(5);
    f.sync._queuePellarEvent(QStringLiteral("team.volumes"), KvoJson::object({{"volMain", 5}, {"volCz", 7}}),
                             QStringLiteral("full"));
    EXPECT_EQ(marker(kvoFieldKeyVolCz()), czStamp) << "the event after the edit marks nothing";
    const KvoJson& volumes = outbox().back()["payload"];
    // The main volume was never edited here, so it travels with the team's old time and an empty
    // author. Peers can then see that only the count-track volume is new.
    EXPECT_EQ(volumes["volMainModified"], 100.5);
    EXPECT_EQ(volumes["volMainModifiedBy"], "");
    EXPECT_EQ(volumes["volCzModified"], czStamp.at);
    EXPECT_EQ(volumes["volCzModifiedBy"], "kvo-self");
    EXPECT_EQ(volumes["fieldModified"], czStamp.at) << "the later of the two, for older peers";
    EXPECT_EQ(volumes["fieldModifiedBy"], "kvo-self");

    // A payload that brings its own marker keeps it, so 3.0 is sent although the clock is far
    // beyond it.
    f.sync._queuePellarEvent(QStringLiteral("team.meta"),
                             KvoJson::object({{"name", "x"}, {"fieldModified", 3.0}, {"fieldModifiedBy", "kvo-q"}}),
                             QStringLiteral("full"));
    EXPECT_EQ(outbox().back()["payload"]["fieldModified"], 3.0) << "a given marker stays";
}

// A local edit is marked at least a millisecond after the value's marker, whose time may come from
// a host whose clock runs ahead of this one's: the edit still replaces the value on every peer.
TEST_F(PellarQueue, ALocalEditIsMarkedAfterTheValuesMarkerFromAClockAhead) {
    const double now = static_cast<double>(f.clock.nowMicros() / 1000) / 1000.0;
    // Five minutes ahead, so a marker taken from the local clock alone would lose against the one
    // already stored.
    const double ahead = now + 300.0;
    KvoTeamFieldMarkers markers;
    for (const QString& key :
         {kvoFieldKeyPauseResetMode(), kvoFieldKeyCutOrder("p1"), kvoFieldKeyVolMain()}) {
        // with() returns a new set and leaves the old one as it was, so the result has to be
        // assigned.
        markers = markers.with(key, KvoFieldMarker{ahead, QStringLiteral("kvo-b")});
    }
    f.host.teams = {
        KvoTeam::fromJson(
            KvoJson::object({{"id", "t"}, {"activeProgramId", "p1"}, {"mainPrograms", {{{"id", "p1"}}}}}))
            .copyWith({.fieldMarkers = markers})};
    // No peer is set, so nothing is queued and only the marking is tested. The three values take
    // different ways to it: an event with a fixed key, an event whose key depends on the active
    // program, and a noted volume edit.
    f.sync._queuePellarEvent(QStringLiteral("team.pauseResetMode"),
                             KvoJson::object({{"pauseResetMode", true}}), QStringLiteral("t"));
    f.sync._queuePellarEvent(QStringLiteral("team.cuts.order"), KvoJson::object({{"order", {"a"}}}),
                             QStringLiteral("t"));
    f.sync._notePellarLocalFieldEdit(kvoFieldKeyVolMain(), QStringLiteral("t"));
    for (const QString& key :
         {kvoFieldKeyPauseResetMode(), kvoFieldKeyCutOrder("p1"), kvoFieldKeyVolMain()}) {
        SCOPED_TRACE(key.toStdString());
        const std::optional<KvoFieldMarker> marker = f.host.teams.at(0).fieldMarkers().marker(key);
        ASSERT_TRUE(marker);
        EXPECT_GT(marker->at, ahead);
        // A stored marker of now + 300 leads to now + 300.001. The comparison needs a tolerance
        // because 0.001 has no exact binary form, and doubles near 1.7e9 are about 2.4e-7 apart.
        EXPECT_NEAR(marker->at, ahead + 0.001, 1e-6);
        EXPECT_EQ(marker->by, "kvo-self");
    }
}

// Which incoming team-level value replaces the local one.
TEST(PellarFieldRules, IncomingMarkerAndVerdict) {
    // The event's own marker is used even though a team marker stands beside it.
    const KvoJson own = KvoJson::object({{"fieldModified", 20.0}, {"fieldModifiedBy", "kvo-b"}, {"teamModified", 1.0}});
    EXPECT_EQ(kvoPellarEventFieldMarker(own, QStringLiteral("kvo-s")), (KvoFieldMarker{20.0, QStringLiteral("kvo-b")}));
    // Without a named author the sender's id takes that place, and a time given as text is read as
    // a number.
    EXPECT_EQ(kvoPellarEventFieldMarker(KvoJson::object({{"fieldModified", "21"}}), QStringLiteral("kvo-s")),
              (KvoFieldMarker{21.0, QStringLiteral("kvo-s")}));
    EXPECT_EQ(kvoPellarEventFieldMarker(KvoJson::object({{"teamModified", 7.0}}), QStringLiteral("kvo-s")),
              (KvoFieldMarker{7.0, QStringLiteral("kvo-s")}))
        << "an older sender's team marker";
    // An unreadable fieldModified gives no marker at all. Falling back to teamModified would give
    // the value a time that its sender did not mean.
    EXPECT_FALSE(kvoPellarEventFieldMarker(KvoJson::object({{"fieldModified", "x"}, {"teamModified", 7.0}}),
                                           QStringLiteral("kvo-s")));
    EXPECT_FALSE(kvoPellarEventFieldMarker(KvoJson::object(), QStringLiteral("kvo-s")));

    // The volumes: each its own marker; from a sender that writes none, the event's for both.
    const QStringList volumes{kvoFieldKeyVolMain(), kvoFieldKeyVolCz()};
    // As soon as one of the volumes has its own marker, the shared one is ignored. In the second
    // row the main volume is therefore unmarked, although fieldModified holds 9. Giving it that 9
    // would let an edit of the count-track volume overwrite a newer main volume.
    const struct {
        const char* name;
        KvoJson payload;
        std::optional<KvoFieldMarker> main;
        std::optional<KvoFieldMarker> cz;
    } volumeCases[] = {
        {"each its own",
         {{"volMainModified", 5.0},
          {"volMainModifiedBy", "kvo-b"},
          {"volCzModified", 9.0},
          {"fieldModified", 9.0}},
         KvoFieldMarker{5.0, "kvo-b"},
         KvoFieldMarker{9.0, "kvo-s"}},
        {"one of them unmarked",
         {{"volCzModified", 9.0}, {"volCzModifiedBy", "kvo-b"}, {"fieldModified", 9.0}},
         std::nullopt,
         KvoFieldMarker{9.0, "kvo-b"}},
        {"an older sender's shared marker",
         {{"fieldModified", 9.0}, {"fieldModifiedBy", "kvo-b"}, {"teamModified", 1.0}},
         KvoFieldMarker{9.0, "kvo-b"},
         KvoFieldMarker{9.0, "kvo-b"}},
        {"a sender without field markers",
         {{"teamModified", 7.0}},
         KvoFieldMarker{7.0, "kvo-s"},
         KvoFieldMarker{7.0, "kvo-s"}},
    };
    for (const auto& c : volumeCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            kvoPellarEventValueMarker(c.payload, QStringLiteral("kvo-s"), kvoFieldKeyVolMain(), volumes),
            c.main);
        EXPECT_EQ(kvoPellarEventValueMarker(c.payload, QStringLiteral("kvo-s"), kvoFieldKeyVolCz(), volumes),
                  c.cz);
    }
    // With one value in the list its own key is not consulted: metaModified holds 3, but the
    // result is 4.
    EXPECT_EQ(kvoPellarEventValueMarker(KvoJson::object({{"metaModified", 3.0}, {"fieldModified", 4.0}}),
                                        QStringLiteral("kvo-s"), kvoFieldKeyMeta(), {kvoFieldKeyMeta()}),
              (KvoFieldMarker{4.0, "kvo-s"}))
        << "a single value has the event's marker";

    using Marker = std::optional<KvoFieldMarker>;
    // Times are compared first, and equal times are decided by the text order of the sender ids,
    // so two hosts with crossing edits settle on the same value. An equal marker is taken, and an
    // empty author sorts before every id. A value without a marker is taken only when there is no
    // local marker either.
    const struct {
        const char* name;
        Marker incoming;
        Marker local;
        bool taken;
    } cases[] = {
        {"newer", KvoFieldMarker{2, "kvo-a"}, KvoFieldMarker{1, "kvo-z"}, true},
        {"older", KvoFieldMarker{1, "kvo-z"}, KvoFieldMarker{2, "kvo-a"}, false},
        {"same time, greater sender", KvoFieldMarker{1, "kvo-b"}, KvoFieldMarker{1, "kvo-a"}, true},
        {"same time, smaller sender", KvoFieldMarker{1, "kvo-a"}, KvoFieldMarker{1, "kvo-b"}, false},
        {"the same marker", KvoFieldMarker{1, "kvo-a"}, KvoFieldMarker{1, "kvo-a"}, true},
        {"older sender, equal to the fallback", KvoFieldMarker{1, "kvo-a"}, KvoFieldMarker{1, ""}, true},
        {"nothing local", std::nullopt, std::nullopt, true},
        {"unmarked value", std::nullopt, KvoFieldMarker{1, ""}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kvoPellarFieldChangeTaken(c.incoming, c.local), c.taken) << c.name;
    }
}

TEST_F(PellarQueue, LegacyAckedPeersRecordIsFullyAcknowledged) {
    const QString address = QStringLiteral("http://127.0.0.2:8000");
    f.sync._pellarPeers.insert(address);
    f.sync._pellarPeerAddressByServerId.insertOrAssign(QStringLiteral("kvo-b"), address);
    // This record lists its acknowledgements by address and has no target list, so it must be
    // converted before it can be judged.
    KvoJson legacy =
        KvoJson::object({{"id", "old"}, {"type", "team.volumes"}, {"ackedPeers", {kvoToUtf8(address)}}});
    EXPECT_TRUE(f.sync._pellarEventFullyAcknowledged(legacy));
    EXPECT_EQ(legacy["targetServerIds"], KvoJson::array({"kvo-b"}));
    EXPECT_EQ(legacy["ackedServerIds"], KvoJson::array({"kvo-b"}));
    // With every address resolved, no empty list is added to the record.
    EXPECT_FALSE(legacy.contains("unresolvedTargetAddresses"));

    // This address has no id in the map, so its acknowledgement cannot be carried over. The
    // address is kept as unresolved, and the event stays open until the id is known.
    KvoJson unknown = KvoJson::object({{"id", "old2"}, {"ackedPeers", {"http://127.0.0.5:8000"}}});
    EXPECT_FALSE(f.sync._pellarEventFullyAcknowledged(unknown)) << "an address without a known id stays open";
    EXPECT_EQ(unknown["unresolvedTargetAddresses"], KvoJson::array({"http://127.0.0.5:8000"}));

    // With neither list present, the record gives no hint of its recipients, so the current peers
    // are written into it.
    KvoJson noList = KvoJson::object({{"id", "old3"}});
    EXPECT_TRUE(f.sync._pellarEventPendingForAddress(noList, address)) << "targets: the peers known now";
    EXPECT_EQ(noList["targetServerIds"], KvoJson::array({"kvo-b"}));
}

} // namespace
