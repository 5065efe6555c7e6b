/*
 * Checks how the server keeps track of its remotes: a map of live contacts, a map of lasting
 * profiles and the id of one master. Each request is first reduced to a caller, whose key leads
 * into the live map, while only callers with an id get a profile. The snapshot joins all three
 * into the list that is shown. Roles, goodbyes and the capacity limit change these shared maps, so
 * most tests poll first and then look at what remains.
 */
#include "server/kvo_http_server_request.h"
#include "server/kvo_remote_command.h"
#include "server/kvo_remote_registry.h"

#include <gtest/gtest.h>

namespace {

// Times are in microseconds: this start is 1'760'000'000 s, so t0 + 1000 is one millisecond later.
constexpr std::int64_t t0 = 1'760'000'000'000'000;

// Each call stands for one GET poll. Query and peer address are what tell callers apart.
KvoHttpServerRequest request(const QByteArray& query, const char* ip = "192.168.1.30") {
    KvoHttpServerRequest r;
    r.method = "GET";
    r.path = "/api/state";
    r.query = query;
    r.peerAddress = QHostAddress(QString::fromLatin1(ip));
    return r;
}

// Holds the state that the functions under test take by reference, and wires them together in one
// place. The maps are ordered, which matters when entries are equally old.
struct Registry {
    KvoOrderedMap<std::int64_t> lastSeen;
    KvoOrderedMap<KvoJson> profiles;
    QString master;

    // The master is passed along so that recording a contact can spare its profile when room has
    // to be made.
    void poll(const QByteArray& query, std::int64_t now, const char* ip = "192.168.1.30") {
        kvoRecordRemoteContact(lastSeen, profiles, kvoRegisteringCaller(request(query, ip), nullptr), master,
                               now);
    }
    KvoJson snapshot(std::int64_t now) const { return kvoRemoteSnapshot(profiles, lastSeen, master, now); }
};

} // namespace

// The prefix keeps the three kinds of key apart, so an id "abc" and a name "abc" cannot collide.
// The id wins over the name, and the address serves only callers that send remote=1. An empty key
// means that the request registers nobody.
TEST(RemoteRegistry, KeyByIdThenNameThenWebAddress) {
    struct Case {
        const char* query;
        const char* ip;
        const char* key;
    };
    const Case cases[] = {
        {"cid=%20abc%20&cname=Handy", "10.0.0.5", "id:abc"},
        {"cname=Handy", "10.0.0.5", "name:Handy"},
        {"remote=1", "10.0.0.5", "web:10.0.0.5"},
        {"remote=1", "", "web:web"},
        {"remote=0", "10.0.0.5", ""},
        {"t=1", "10.0.0.5", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoNativeRemoteKey(kvoRegisteringCaller(request(c.query, c.ip), nullptr)),
                  QString::fromUtf8(c.key))
            << c.query;
    }
    // The body goes before the query, field by field: its "cid" wins, while its null "cname"
    // leaves the query's name in force.
    const KvoJson payload = KvoJson::parse(R"({"cid":"fromBody","cname":null})");
    const KvoRemoteCaller caller = kvoRegisteringCaller(request("cid=q&cname=Q"), &payload);
    EXPECT_EQ(caller.id, QStringLiteral("fromBody"));
    EXPECT_EQ(caller.name, QStringLiteral("Q")) << "a null cname falls back to the query";
}

TEST(RemoteRegistry, ProfileNamesFromIdUntilANameComes) {
    Registry r;
    r.poll("cid=abc", t0);
    r.poll("cid=android-lx3k9q", t0);
    EXPECT_EQ(r.profiles.find(QStringLiteral("abc"))->at("name"), "Remote-abc");
    EXPECT_EQ(r.profiles.find(QStringLiteral("android-lx3k9q"))->at("name"), "Remote-3k9q");
    r.poll("cid=abc&cname=Handy", t0 + 1000);
    r.poll("cid=abc", t0 + 2000);
    const KvoJson& profile = *r.profiles.find(QStringLiteral("abc"));
    EXPECT_EQ(profile["name"], "Handy") << "a later request without a name keeps it";
    EXPECT_EQ(profile["source"], "sarn-native");
    EXPECT_EQ(profile["ip"], "192.168.1.30");
    // Profiles hold seconds: t0 + 2000 microseconds is 1760000000.002. The last poll moved the
    // time on even though it brought no name.
    EXPECT_EQ(profile["lastSeen"], 1760000000.002);
}

TEST(RemoteRegistry, OnlineWithinFiveSecondsAndNamelessCallersCountedButNotListed) {
    Registry r;
    r.poll("cid=abc&cname=Handy", t0);
    r.poll("cname=Tablet", t0);
    r.poll("remote=1", t0, "10.0.0.7");
    r.poll("remote=1", t0, "10.0.0.7");
    r.poll("remote=1", t0, "10.0.0.8");
    EXPECT_EQ(kvoDropStaleRemotes(r.lastSeen, t0 + 4'999'000), 4) << "one id, one name, two web addresses";
    KvoJson snapshot = r.snapshot(t0 + 4'999'000);
    // Only the caller with an id has a profile, and the snapshot is built from profiles.
    ASSERT_EQ(snapshot.size(), 1u);
    EXPECT_EQ(snapshot[0]["online"], true);
    EXPECT_EQ(snapshot[0]["ip"], "192.168.1.30");

    r.poll("cid=zed&cname=Zed", t0 + 3'000'000);
    // At 5.5 s the first callers are past the limit, while Zed was seen 2.5 s ago. Dropping a live
    // entry leaves the profile alone, so Handy stays listed as offline.
    EXPECT_EQ(kvoDropStaleRemotes(r.lastSeen, t0 + 5'500'000), 1) << "only the later caller is left";
    snapshot = r.snapshot(t0 + 5'500'000);
    ASSERT_EQ(snapshot.size(), 2u);
    EXPECT_EQ(snapshot[0]["name"], "Handy");
    EXPECT_EQ(snapshot[0]["online"], false);
    EXPECT_EQ(snapshot[0]["ip"], "") << "no address while offline";
    EXPECT_EQ(snapshot[1]["name"], "Zed");
    EXPECT_EQ(snapshot[1]["online"], true);
}

// Plain byte order would put "Charlie" before "bravo", as capitals sort first. Comparing in lower
// case gives Alpha, bravo, Charlie.
TEST(RemoteRegistry, SnapshotEntriesSortedByLowerCaseNameWithTheirKeys) {
    Registry r;
    r.poll("cid=1&cname=bravo", t0);
    r.poll("cid=2&cname=Alpha", t0);
    r.poll("cid=3&cname=Charlie", t0);
    r.master = QStringLiteral("3");
    const KvoJson snapshot = r.snapshot(t0);
    ASSERT_EQ(snapshot.size(), 3u);
    EXPECT_EQ(snapshot[0]["name"], "Alpha");
    EXPECT_EQ(snapshot[1]["name"], "bravo");
    EXPECT_EQ(snapshot[2]["role"], "master");
    EXPECT_EQ(snapshot[0]["role"], "follower");
    std::vector<std::string> keys;
    for (const auto& item : snapshot[0].items()) {
        keys.push_back(item.key());
    }
    // The keys are expected in the order they were written, not sorted, so adding or moving a
    // field in the snapshot breaks this check.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "source", "role", "ip", "online", "lastSeen"}));
}

// A goodbye removes only the live entry, so the remote goes offline at once instead of after five
// seconds and keeps its name for the next visit.
TEST(RemoteRegistry, DisconnectDropsTheLiveEntryAndKeepsTheProfile) {
    Registry r;
    r.poll("cid=abc&cname=Handy", t0);
    r.poll("cname=Tablet", t0);
    const KvoJson body = KvoJson::parse(R"({"cid":"abc","native":true})");
    // The id in the body decides, not the name in the query. The key is therefore "id:abc", and
    // the nameless-id caller Tablet stays as the one live entry.
    r.lastSeen.remove(kvoNativeRemoteKey(kvoDisconnectingCaller(request("cname=Handy"), body)));
    EXPECT_EQ(kvoDropStaleRemotes(r.lastSeen, t0), 1);
    EXPECT_EQ(r.snapshot(t0)[0]["online"], false);

    // The body may say "id" instead of "cid", and either goes before the query. An empty body
    // leaves the query's id in use.
    const KvoJson byId = KvoJson::parse(R"({"id":"xyz"})");
    EXPECT_EQ(kvoNativeRemoteKey(kvoDisconnectingCaller(request("cid=q"), byId)), QStringLiteral("id:xyz"));
    EXPECT_EQ(kvoNativeRemoteKey(kvoDisconnectingCaller(request("cid=q"), KvoJson::object())),
              QStringLiteral("id:q"));
}

// There is at most one master. Naming another replaces it, and "follower" clears it only when the
// id is the master's own. The role is trimmed and read without regard to case, so " MASTER "
// works.
TEST(RemoteRegistry, RoleChanges) {
    Registry r;
    kvoApplyRemoteRole(KvoJson::parse(R"({"id":"A","role":"master","name":"Alpha"})"), r.master, r.profiles);
    EXPECT_EQ(r.master, QStringLiteral("A"));
    kvoApplyRemoteRole(KvoJson::parse(R"({"cid":"B","role":" MASTER "})"), r.master, r.profiles);
    EXPECT_EQ(r.master, QStringLiteral("B")) << "a new master replaces the old";
    kvoApplyRemoteRole(KvoJson::parse(R"({"id":"A","role":"follower"})"), r.master, r.profiles);
    EXPECT_EQ(r.master, QStringLiteral("B")) << "follower for another id changes nothing";
    kvoApplyRemoteRole(KvoJson::parse(R"({"id":"C","role":""})"), r.master, r.profiles);
    EXPECT_EQ(r.master, QStringLiteral("B"));
    ASSERT_NE(r.profiles.find(QStringLiteral("C")), nullptr) << "an unknown role still makes the profile";
    // The profile made by a role change holds no name, address or time until the remote itself
    // makes contact.
    EXPECT_EQ(*r.profiles.find(QStringLiteral("C")), KvoJson::parse(R"({"id":"C","source":"sarn-native"})"));
    EXPECT_EQ(r.profiles.find(QStringLiteral("A"))->at("name"), "Alpha");
    kvoApplyRemoteRole(KvoJson::parse(R"({"id":"B","role":"follower"})"), r.master, r.profiles);
    EXPECT_TRUE(r.master.isEmpty());
    kvoApplyRemoteRole(KvoJson::parse(R"({"role":"master"})"), r.master, r.profiles);
    EXPECT_TRUE(r.master.isEmpty()) << "no id: nothing";

    const KvoJson snapshot = r.snapshot(t0);
    const auto c =
        std::find_if(snapshot.begin(), snapshot.end(), [](const KvoJson& e) { return e["id"] == "C"; });
    ASSERT_NE(c, snapshot.end());
    // Missing profile fields get defaults in the snapshot, so a remote that has not polled yet can
    // still be listed.
    EXPECT_EQ((*c)["name"], "Remote") << "a profile without a name";
    EXPECT_EQ((*c)["lastSeen"], 0);
}

// An id is cut to 128 characters: "phone-" has 6, which leaves 122 of the x. Query, command body
// and disconnect must all cut alike, or one device would end up under several keys.
TEST(RemoteRegistry, IdsAndNamesAreSanitisedAndCappedTheSameWayEverywhere) {
    const QByteArray longId = "phone-" + QByteArray(60'000, 'x');
    const QString cappedId = QStringLiteral("phone-") + QString(122, QLatin1Char('x'));
    struct Case {
        const char* what;
        KvoRemoteCaller caller;
        QString id;
        QString name;
    };
    const KvoJson body = KvoJson{{"cid", longId.toStdString()}, {"cname", "Tab\nlet\u202e<b>"}};
    // The bytes %E2%80%AE are U+202E, which reverses the direction of the text after it. It is
    // removed, and a line break becomes a space or is trimmed at the end. "<b>" stays, so whoever
    // displays a name as markup still has to escape it.
    const Case cases[] = {
        {"query", kvoRegisteringCaller(request("cid=" + longId + "&cname=%E2%80%AEHandy%0A"), nullptr),
         cappedId, QStringLiteral("Handy")},
        {"body", kvoRegisteringCaller(request("cid=other"), &body), cappedId, QStringLiteral("Tab let<b>")},
        {"disconnect", kvoDisconnectingCaller(request({}), body), cappedId, QStringLiteral("Tab let<b>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.caller.id, c.id);
        EXPECT_EQ(c.caller.name, c.name);
    }

    // The same over-long id always lands on one profile, and as the master it passes the master
    // rule of the commands, which reads the id from the command body.
    Registry r;
    r.poll("cid=" + longId, t0);
    r.poll("cid=" + longId + "&cname=Handy", t0 + 1000);
    ASSERT_EQ(r.profiles.size(), 1u);
    EXPECT_EQ(r.profiles.find(cappedId)->at("name"), "Handy");
    kvoApplyRemoteRole(KvoJson{{"id", longId.toStdString()}, {"role", "master"}}, r.master, r.profiles);
    EXPECT_EQ(r.master, cappedId);
    EXPECT_EQ(r.profiles.size(), 1u);
    // The command carries the full id and the registry the cut one, so this passes only if the
    // master rule cuts the command's id as well. The id "phone-x" has the same beginning but is
    // another caller.
    EXPECT_TRUE(
        kvoRemoteCommandAllowed(KvoJson{{"action", "play_main"}, {"cid", longId.toStdString()}}, r.master));
    EXPECT_FALSE(kvoRemoteCommandAllowed(KvoJson{{"action", "play_main"}, {"cid", "phone-x"}}, r.master));
}

// Any device can register any number of ids: the registry keeps the most recently seen ones and
// never more than its capacity, the master always among them.
TEST(RemoteRegistry, KeepsAtMostItsCapacityDroppingTheOldestOfflineFirst) {
    const auto id = [](int i) { return QByteArray("r") + QByteArray::number(i); };
    constexpr int extra = 90;
    constexpr int total = static_cast<int>(kvoRemoteRegistryCapacity) + extra;

    Registry r;
    // The master is set before its first poll. It is the oldest entry throughout, so nothing but
    // its role keeps it in.
    r.master = QStringLiteral("r0");
    for (int i = 0; i < total; ++i) {
        r.poll("cid=" + id(i), t0 + i * 1000);
    }
    const std::int64_t end = t0 + total * 1000;
    EXPECT_EQ(r.profiles.size(), kvoRemoteRegistryCapacity);
    EXPECT_LE(r.lastSeen.size(), kvoRemoteRegistryCapacity);
    EXPECT_NE(r.profiles.find(QStringLiteral("r0")), nullptr) << "the master stays";
    // With 90 ids too many, r0 is spared and r1 to r90 go, which makes r91 the oldest of the
    // others still kept. r0 and r91 up to the last id fill the capacity exactly.
    for (int i = 1; i <= extra; ++i) {
        EXPECT_EQ(r.profiles.find(QString::fromLatin1(id(i))), nullptr) << "the oldest go: " << i;
    }
    EXPECT_NE(r.profiles.find(QString::fromLatin1(id(extra + 1))), nullptr);
    EXPECT_NE(r.profiles.find(QString::fromLatin1(id(total - 1))), nullptr);
    EXPECT_EQ(r.snapshot(end).size(), kvoRemoteRegistryCapacity);

    // A remote that said goodbye goes before older ones that are still online.
    Registry full;
    // All have the same time, so for equally old entries the order of registration decides and r0
    // is the first to go.
    for (int i = 0; i < static_cast<int>(kvoRemoteRegistryCapacity); ++i) {
        full.poll("cid=" + id(i), t0);
    }
    full.poll("cid=leaving", t0 + 1000);
    EXPECT_EQ(full.profiles.size(), kvoRemoteRegistryCapacity);
    EXPECT_EQ(full.profiles.find(QStringLiteral("r0")), nullptr) << "the oldest went to make room";
    // Removing the live entry has the effect of a disconnect: "leaving" is now the only profile
    // that is offline.
    full.lastSeen.remove(QStringLiteral("id:leaving"));
    // "leaving" was seen a millisecond after r1, so age alone would drop r1. Being offline counts
    // before age.
    full.poll("cid=newcomer", t0 + 2000);
    EXPECT_EQ(full.profiles.find(QStringLiteral("leaving")), nullptr) << "offline goes first";
    EXPECT_NE(full.profiles.find(QStringLiteral("r1")), nullptr) << "older, but online";
    EXPECT_NE(full.profiles.find(QStringLiteral("newcomer")), nullptr);

    // Callers without an id fill only the live map, which is bounded the same way.
    Registry names;
    // Each name makes its own key, so without a limit of its own the live map would grow by one
    // entry per made-up name, although no profile is ever created.
    for (int i = 0; i < total; ++i) {
        names.poll("cname=" + id(i), t0);
    }
    EXPECT_EQ(names.lastSeen.size(), kvoRemoteRegistryCapacity);
    EXPECT_TRUE(names.profiles.isEmpty());
}
