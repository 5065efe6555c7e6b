// The keys of song slots and versions, the legacy dismissal match and the offer records.
#include "model/kvo_team.h"
#include "sync/kvo_pellar_songs.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace {

// The identity key is the array of team, season in whole milliseconds and slot; the version key
// adds the hash at the end. Team, slot and hash are trimmed, and the hash is put in lower case.
TEST(PellarSongKeys, IdentityAndVersionKeysAreCompactArrays) {
    // A season of 0.0005 seconds is half a millisecond and becomes 1, and -0.0005 becomes -1. An
    // epoch of 1700000000.123 becomes 1700000000123, and an empty hash stays in the array as an
    // empty string.
    const struct {
        const char* teamId;
        const char* slot;
        double epoch;
        const char* hash;
        const char* identity;
        const char* version;
    } cases[] = {
        // Half a millisecond rounds away from zero.
        {"t1", "cadenzo", 0.0005, "ABC", R"(["t1",1,"cadenzo"])", R"(["t1",1,"cadenzo","abc"])"},
        {"t1", "cadenzo", -0.0005, "abc", R"(["t1",-1,"cadenzo"])", R"(["t1",-1,"cadenzo","abc"])"},
        {" t1 ", " program:p1 ", 1700000000.123, " Ff00 ", R"(["t1",1700000000123,"program:p1"])",
         R"(["t1",1700000000123,"program:p1","ff00"])"},
        {"t2", "extra:x", 0.0, "", R"(["t2",0,"extra:x"])", R"(["t2",0,"extra:x",""])"},
        // Quotes and non-ASCII text stay JSON strings, UTF-8 as is.
        {"t\"3", "extra:ä", 1.0, "e", R"(["t\"3",1000,"extra:ä"])", R"(["t\"3",1000,"extra:ä","e"])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identity);
        const QString teamId = QString::fromUtf8(c.teamId);
        const QString slot = QString::fromUtf8(c.slot);
        EXPECT_EQ(pellarSongIdentityKey(teamId, slot, c.epoch), QString::fromUtf8(c.identity));
        EXPECT_EQ(pellarSongVersionKey(teamId, slot, QString::fromUtf8(c.hash), c.epoch),
                  QString::fromUtf8(c.version));
    }
}

TEST(PellarSongKeys, LegacyKeyAndLegacyHash) {
    // Unlike the identity key, the legacy key is joined as it stands, so the blanks remain.
    EXPECT_EQ(pellarSongLegacyKey(QStringLiteral(" t1"), QStringLiteral("cadenzo ")),
              QStringLiteral(" t1:cadenzo "));
    // The hashed text: the canonical form with the time as a real (".0" when whole).
    const struct {
        double modifiedAt;
        const char* text;
    } cases[] = {
        {1700000000.0, R"(["legacy","p1","t1:cadenzo",1700000000.0,1234])"},
        {1700000000.25, R"(["legacy","p1","t1:cadenzo",1700000000.25,1234])"},
    };
    // The expected hash is taken from the literal text, not from the code under test. Another
    // spelling of the time, such as 1700000000 without ".0", would give another hash and lose the
    // match with stored versions.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString expected = QString::fromLatin1(
            QCryptographicHash::hash(QByteArray(c.text), QCryptographicHash::Sha256).toHex());
        EXPECT_EQ(
            pellarLegacySongHash(QStringLiteral("p1"), QStringLiteral("t1:cadenzo"), c.modifiedAt, 1234),
            expected);
    }
    // The peer id is part of the hashed text, so equal time and size at two peers still give two
    // versions.
    EXPECT_NE(pellarLegacySongHash(QStringLiteral("p1"), QStringLiteral("t1:cadenzo"), 1.0, 1),
              pellarLegacySongHash(QStringLiteral("p2"), QStringLiteral("t1:cadenzo"), 1.0, 1));
}

// An entry reads peer, legacy key, time and size, joined by colons. The legacy key has a colon of
// its own, so "p1:t1:cadenzo:1700000000.5:4096" has five parts, not four.
TEST(PellarSongKeys, LegacyDismissalMatch) {
    // Peer p1, legacy key t1:cadenzo, modifiedAt 1700000000.5, size 4096.
    const struct {
        const char* entry;
        bool matches;
    } cases[] = {
        {"p1:t1:cadenzo:1700000000.5:4096", true},
        {"  p1:t1:cadenzo:1700000000.5:4096  ", true},
        {"p1:t1:cadenzo:1700000000.5005:4096", true}, // within 0.001
        {"p1:t1:cadenzo:1700000000.4995:4096", true}, // within 0.001
        {"p1:t1:cadenzo:1700000000.502:4096", false}, // beyond
        {"p1:t1:cadenzo:1700000000.5:4095", false},   // other size
        {"p1:t1:cadenzo:1700000000.5:4096x", false},  // no number at the end
        {"p1:t1:cadenzo:1700000000.:4096", false},    // a point needs digits
        {"p2:t1:cadenzo:1700000000.5:4096", false},   // other peer
        {"p1:t1:main:1700000000.5:4096", false},      // other slot
        {"p1:MapEntry(t1:cadenzo: {size: 4096}):1700000000.5:4096", true},
        {"p1:MapEntry(t1:main: {size: 4096}):1700000000.5:4096", false},
        {"p1:t1:cadenzo", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // The size comes before the key and the time here, unlike the order inside an entry.
        EXPECT_EQ(pellarLegacySongDecisionMatches(QString::fromUtf8(c.entry), QStringLiteral("p1"), 4096,
                                                  QStringLiteral("t1:cadenzo"), 1700000000.5),
                  c.matches);
    }
    // A negative time is read with its sign.
    EXPECT_TRUE(pellarLegacySongDecisionMatches(QStringLiteral("p1:t1:cadenzo:-2.5:7"), QStringLiteral("p1"),
                                                7, QStringLiteral("t1:cadenzo"), -2.5));
}

// There are three outcomes: the track, an empty text for a slot that exists but has no track, and
// no value for a slot the team does not have.
TEST(PellarSongKeys, SlotTrackOfTeam) {
    const KvoTeam withPrograms = KvoTeam::fromJson(KvoJson::parse(R"({
        "id": "t1", "name": "Eins", "track": "main.mp3", "czTrack": "cz.mp3",
        "mainPrograms": [{"id": "p1", "name": "Kür", "track": "p1.mp3"},
                         {"id": "p2", "name": "Show", "track": ""}],
        "extraTracks": [{"id": "x1", "name": "Intro", "track": "intro.mp3"}]})"));
    // With no program list, the plain track is reached through the slot program:t2:main, made from
    // the team id and ":main".
    const KvoTeam withoutPrograms =
        KvoTeam::fromJson(KvoJson::parse(R"({"id": "t2", "name": "Zwei", "track": "solo.mp3"})"));
    const struct {
        const KvoTeam* team;
        const char* slot;
        std::optional<QString> track;
    } cases[] = {
        {&withPrograms, "main", QStringLiteral("main.mp3")},
        {&withPrograms, "cadenzo", QStringLiteral("cz.mp3")},
        {&withPrograms, "program:p1", QStringLiteral("p1.mp3")},
        {&withPrograms, "program:p2", QString()},
        {&withPrograms, "program:p3", std::nullopt},
        {&withPrograms, "extra:x1", QStringLiteral("intro.mp3")},
        {&withPrograms, "extra:x2", std::nullopt},
        {&withPrograms, "other", std::nullopt},
        {&withoutPrograms, "program:t2:main", QStringLiteral("solo.mp3")},
        {&withoutPrograms, "cadenzo", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(kvoPellarSongSlotTrack(*c.team, QString::fromUtf8(c.slot)), c.track);
    }
}

// Input that is not an array gives an empty map. Inside an array, an entry is skipped if it is no
// object or lacks a team or slot.
TEST(PellarSongRecords, SongMapKeysDescriptorsByLegacyKey) {
    EXPECT_TRUE(kvoPellarSongMap(KvoJson::object({{"teamId", "t1"}, {"slot", "cadenzo"}})).isEmpty());
    // The slot t1:cadenzo occurs twice. The later descriptor replaces the value, so the size is 3,
    // but the key keeps its first place ahead of t1:extra:x.
    const KvoOrderedMap<KvoJson> map = kvoPellarSongMap(KvoJson::parse(R"([
        {"teamId": "t1", "slot": "cadenzo", "size": 1},
        "no map",
        {"teamId": "", "slot": "cadenzo"},
        {"teamId": "t1"},
        {"teamId": "t1", "slot": "extra:x", "size": 2},
        {"teamId": "t1", "slot": "cadenzo", "size": 3}])"));
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.entries()[0].first, QStringLiteral("t1:cadenzo"));
    EXPECT_EQ(map.entries()[0].second.at("size"), 3);
    EXPECT_EQ(map.entries()[1].first, QStringLiteral("t1:extra:x"));
}

// A stored source list takes precedence over the peer fields, even when it is empty, and its
// entries that are no objects are left out. The peer fields count only when there is no list.
TEST(PellarSongRecords, OfferSourcesAndIdentity) {
    const struct {
        const char* offer;
        const char* sources;
    } cases[] = {
        {R"({"sources": [{"serverId": "a"}, 5, {"serverId": "b"}], "peerServerId": "c"})",
         R"([{"serverId":"a"},{"serverId":"b"}])"},
        {R"({"sources": [], "peerServerId": "c"})", R"([])"},
        // An offer of an older version: one source from its peer fields, trimmed.
        {R"({"peerServerId": " c ", "peerAddress": " http://h:8000 ", "sourceName": "Halle"})",
         R"([{"serverId":"c","address":"http://h:8000","sourceName":"Halle"}])"},
        {R"({"peerServerId": "", "peerAddress": " ", "sourceName": "Halle"})", R"([])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offer);
        const std::vector<KvoJson> sources = kvoPellarOfferSources(KvoJson::parse(c.offer));
        // An empty vector turns into an empty JSON array and not into null, so it compares equal
        // to [].
        EXPECT_EQ(KvoJson(sources), KvoJson::parse(c.sources));
    }

    // A stored identity key is used after trimming, without a look at the team field.
    EXPECT_EQ(kvoPellarOfferIdentityKey(KvoJson::parse(R"({"identityKey": " K ", "teamId": "t1"})")),
              QStringLiteral("K"));
    // An empty key is built anew from the other fields. The season may be stored as text: "2.5" is
    // read as 2.5 seconds and gives 2500.
    EXPECT_EQ(kvoPellarOfferIdentityKey(KvoJson::parse(
                  R"({"identityKey": "", "teamId": "t1", "slot": "cadenzo", "seasonEpoch": "2.5"})")),
              QStringLiteral(R"(["t1",2500,"cadenzo"])"));
    // A season that cannot be read as a number counts as 0.
    EXPECT_EQ(kvoPellarOfferIdentityKey(
                  KvoJson::parse(R"({"teamId": "t1", "slot": "cadenzo", "seasonEpoch": "x"})")),
              QStringLiteral(R"(["t1",0,"cadenzo"])"));
}

// The written forms are compared as text, so the names, their order and the number format are all
// fixed by this test.
TEST(PellarSongRecords, DecisionSourceAndCacheEntryForms) {
    const KvoPellarSongDecision decision{QStringLiteral("keep_local"),
                                         QStringLiteral("2026-01-02T03:04:05.000"),
                                         QStringLiteral("[\"t1\",0,\"cadenzo\"]"), QStringLiteral("ab")};
    EXPECT_EQ(kvoJsonCompact(decision.toJson()),
              QByteArray(R"({"action":"keep_local","decidedAt":"2026-01-02T03:04:05.000",)"
                         R"("identityKey":"[\"t1\",0,\"cadenzo\"]","contentHash":"ab"})"));
    const KvoPellarSongDecision read = KvoPellarSongDecision::fromJson(decision.toJson());
    EXPECT_EQ(read.action, decision.action);
    EXPECT_EQ(read.identityKey, decision.identityKey);
    // An action of the wrong type is read as empty text, and the record is still accepted.
    EXPECT_EQ(KvoPellarSongDecision::fromJson(KvoJson::parse(R"({"action": 3})")).action, QString());

    // Filled by position: server id, address, name, revision, time and size. The first four are
    // all texts, so the compiler would not notice a wrong order.
    const KvoPellarSongSource source{QStringLiteral("s"),
                                     QStringLiteral("http://h:8000"),
                                     QStringLiteral("Halle"),
                                     QStringLiteral("r"),
                                     12.5,
                                     99};
    EXPECT_EQ(kvoJsonCompact(source.toJson()),
              QByteArray(R"({"serverId":"s","address":"http://h:8000","sourceName":"Halle",)"
                         R"("revision":"r","modifiedAt":12.5,"size":99})"));

    const KvoPellarHashCacheEntry entry{10, 1700000000123456, QStringLiteral("ff")};
    EXPECT_EQ(kvoJsonCompact(entry.toJson()),
              QByteArray(R"({"size":10,"modifiedMicros":1700000000123456,"hash":"ff"})"));
    // Unlike a decision, a cache entry is accepted whole or not at all, hence the optional.
    const std::optional<KvoPellarHashCacheEntry> back = KvoPellarHashCacheEntry::fromJson(entry.toJson());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->modifiedMicros, entry.modifiedMicros);
    EXPECT_EQ(back->hash, entry.hash);
    // Refused are a size given as text, a missing time, a time with a fraction and a value that is
    // no object.
    for (const char* bad : {R"({"size":"10","modifiedMicros":1,"hash":"ff"})", R"({"size":10,"hash":"ff"})",
                            R"({"size":10,"modifiedMicros":1.5,"hash":"ff"})", R"([1])"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(KvoPellarHashCacheEntry::fromJson(KvoJson::parse(bad)).has_value());
    }
}

} // namespace
