// The checks of a received Pellar batch as pure functions: who may send, which markers are
// refused, what counts as an event id.
#include "sync/kvo_pellar_receipt_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The tests feed hand-made input to three free functions and compare the whole answer: a verdict,
// the name of the refused key, or an id text. Everything the functions decide on arrives as an
// argument, including the peer list, the host's own id and the current time, so no sync object,
// network or timer is set up. The tests share no state and can run in any order. In the two tests
// built on tables, the row's name goes into the trace, so a failure tells which rule broke.
TEST(PellarReceiptRules, OnlyPeersThisHostSyncsWithAtTheirKnownAddressMaySend) {
    KvoOrderedSet peers;
    peers.insert(QStringLiteral("http://192.168.1.20:8000")); // B, its id known
    peers.insert(QStringLiteral("http://192.168.1.30:8000")); // typed, its id not read yet
    peers.insert(QStringLiteral("http://[fe80::2]:8000"));    // C by IPv6
    KvoOrderedMap<QString> byId;
    byId.insertOrAssign(QStringLiteral("kvo-b"), QStringLiteral("http://192.168.1.20:8000"));
    byId.insertOrAssign(QStringLiteral("kvo-c"), QStringLiteral("http://[fe80::2]:8000"));
    // The map still knows this id, but its address is missing from the peers. The row that uses it
    // shows that a match in the map alone does not admit a sender.
    byId.insertOrAssign(QStringLiteral("kvo-gone"), QStringLiteral("http://192.168.1.99:8000"));
    KvoOrderedSet automatic;
    automatic.insert(QStringLiteral("kvo-b"));
    // This id is in neither the map nor the peers, so only the automatic list can lift its verdict
    // from unknown to verify.
    automatic.insert(QStringLiteral("kvo-later"));

    using V = KvoPellarSenderVerdict;
    struct Case {
        const char* name;
        const char* id;
        // Both an absent address and an empty one have a row, and both must end as unknown.
        std::optional<QString> ip;
        V verdict;
    };
    const Case cases[] = {
        {"a known peer at its address", "kvo-b", QStringLiteral("192.168.1.20"), V::peer},
        {"its id with blanks", " kvo-b ", QStringLiteral("192.168.1.20"), V::peer},
        {"a known peer by IPv6", "kvo-c", QStringLiteral("fe80::2"), V::peer},
        {"a typed address whose id is not known yet", "kvo-new", QStringLiteral("192.168.1.30"), V::peer},
        {"a known peer's id from another address, listed for automatic connection", "kvo-b",
         QStringLiteral("192.168.1.66"), V::verify},
        {"a known peer's id from another address", "kvo-c", QStringLiteral("192.168.1.66"), V::unknown},
        {"a known peer's id from a typed address of another peer", "kvo-c", QStringLiteral("192.168.1.30"),
         V::unknown},
        {"an unknown id from a known peer's address", "kvo-x", QStringLiteral("192.168.1.20"), V::unknown},
        {"a mapped id whose address is no longer a peer", "kvo-gone", QStringLiteral("192.168.1.99"),
         V::unknown},
        {"listed for automatic connection, not connected", "kvo-later", QStringLiteral("192.168.1.77"),
         V::verify},
        {"an unknown id", "kvo-x", QStringLiteral("192.168.1.77"), V::unknown},
        {"no id", "", QStringLiteral("192.168.1.30"), V::unknown},
        {"a blank id", "  ", QStringLiteral("192.168.1.30"), V::unknown},
        {"the host's own id", "kvo-self", QStringLiteral("192.168.1.30"), V::unknown},
        {"no address", "kvo-b", std::nullopt, V::unknown},
        {"an empty address", "kvo-b", QString(), V::unknown},
        {"an address that is no IP", "kvo-b", QStringLiteral("evil.example"), V::unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kvoPellarSenderVerdict(QString::fromUtf8(c.id), c.ip, QStringLiteral("kvo-self"), peers,
                                         byId, automatic),
                  c.verdict);
    }
    // A typed address that names a host, not an IP, is matched by nobody.
    KvoOrderedSet named;
    named.insert(QStringLiteral("http://stage-pc.local:8000"));
    // With an empty map and an empty automatic list, only the address comparison could admit this
    // sender, and it compares an IP with a host name.
    EXPECT_EQ(kvoPellarSenderVerdict(QStringLiteral("kvo-b"), QStringLiteral("192.168.1.20"),
                                     QStringLiteral("kvo-self"), named, {}, {}),
              V::unknown);
}

TEST(PellarReceiptRules, MarkersFarAheadOrNotFiniteAreRefused) {
    const double now = 1'800'000'000.0;
    // Markers are in seconds, and the limit is inclusive: now + 86400 is accepted, now + 86401 is
    // refused.
    const double day = 24.0 * 60 * 60;
    struct Case {
        const char* name;
        KvoJson payload;
        // Holds the key that caused the refusal, with its parent's name in front for a nested one,
        // such as cut.modifiedAt. No value means that the payload may pass.
        std::optional<QString> refused;
    };
    // 1e300 is a finite number, so it is refused for its distance from now, while words, NaN,
    // Infinity and lists are refused as unreadable. A valid teamModified hides _ts, so the same
    // 1e300 under _ts is refused only when it stands alone. A word as a cut's time passes here,
    // unlike a word as a team marker, because the code that reads the cut deals with it.
    const Case cases[] = {
        {"no markers", KvoJson::object(), std::nullopt},
        {"markers now", {{"seasonEpoch", now}, {"teamModified", now}}, std::nullopt},
        {"markers of the past", {{"seasonEpoch", 0}, {"teamModified", 100.0}}, std::nullopt},
        {"exactly a day ahead", {{"seasonEpoch", now + day}, {"teamModified", now + day}}, std::nullopt},
        {"a season just beyond a day", {{"seasonEpoch", now + day + 1}}, QStringLiteral("seasonEpoch")},
        {"a season of 1e300", {{"seasonEpoch", 1e300}, {"teamModified", now}}, QStringLiteral("seasonEpoch")},
        {"a marker of 1e300",
         {{"seasonEpoch", now}, {"teamModified", 1e300}},
         QStringLiteral("teamModified")},
        {"a marker that is a word", {{"teamModified", "morgen"}}, QStringLiteral("teamModified")},
        {"a marker that is Infinity", {{"teamModified", "Infinity"}}, QStringLiteral("teamModified")},
        {"a season that is NaN", {{"seasonEpoch", "NaN"}}, QStringLiteral("seasonEpoch")},
        {"a season that is a list", {{"seasonEpoch", KvoJson::array({1})}}, QStringLiteral("seasonEpoch")},
        {"an older marker key", {{"_ts", 1e300}}, QStringLiteral("_ts")},
        {"a main volume's marker far ahead",
         {{"volMainModified", now + 2 * day}, {"fieldModified", now}},
         QStringLiteral("volMainModified")},
        {"a count-track volume's marker that is a word",
         {{"volCzModified", "morgen"}, {"fieldModified", now}},
         QStringLiteral("volCzModified")},
        {"teamModified read first", {{"teamModified", now}, {"_ts", 1e300}}, std::nullopt},
        {"a null marker counts as absent",
         {{"teamModified", nullptr}, {"seasonEpoch", nullptr}},
         std::nullopt},
        {"a cut of now",
         {{"teamModified", now}, {"cut", {{"syncId", "s1"}, {"modifiedAt", now}}}},
         std::nullopt},
        {"a cut of the year 3000",
         {{"teamModified", now}, {"cut", {{"syncId", "s1"}, {"modifiedAt", 32503680000.0}}}},
         QStringLiteral("cut.modifiedAt")},
        {"a cut's time as text beyond a day",
         {{"cut", {{"syncId", "s1"}, {"modifiedAt", std::to_string(now + day + 60)}}}},
         QStringLiteral("cut.modifiedAt")},
        {"a cut's time that is a word is the cut reader's",
         {{"cut", {{"syncId", "s1"}, {"modifiedAt", "morgen"}}}},
         std::nullopt},
        {"one of an older sender's cuts far ahead",
         {{"segments", {{{"syncId", "s1"}, {"modifiedAt", now}}, {{"syncId", "s2"}, {"modifiedAt", 1e300}}}}},
         QStringLiteral("segments.modifiedAt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kvoPellarMarkerRefusal(c.payload, now), c.refused);
    }
}

TEST(PellarReceiptRules, EventIdsAreShortTexts) {
    EXPECT_EQ(kvoPellarReceivedEventId(KvoJson("kvo-a_1700000000000000_x1")),
              QStringLiteral("kvo-a_1700000000000000_x1"));
    // 128 is the longest length accepted, and a longer id is refused rather than cut. The letters
    // are ASCII, so bytes and characters give the same count here.
    EXPECT_EQ(kvoPellarReceivedEventId(KvoJson(std::string(128, 'i'))), QString(128, QLatin1Char('i')));
    EXPECT_EQ(kvoPellarReceivedEventId(KvoJson(std::string(129, 'i'))), std::nullopt);
    EXPECT_EQ(kvoPellarReceivedEventId(KvoJson("")), std::nullopt);
    EXPECT_EQ(kvoPellarReceivedEventId(KvoJson()), std::nullopt);
    // A number is turned into its decimal text, while a boolean, an object or a list gives no id.
    EXPECT_EQ(kvoPellarReceivedEventId(KvoJson(42)), QStringLiteral("42"));
    EXPECT_EQ(kvoPellarReceivedEventId(KvoJson(true)), std::nullopt);
    // The value itself must be the id: an object is not searched for an "id" key.
    EXPECT_EQ(kvoPellarReceivedEventId(KvoJson::object({{"id", "x"}})), std::nullopt);
    EXPECT_EQ(kvoPellarReceivedEventId(KvoJson::array({"x"})), std::nullopt);
}

} // namespace
