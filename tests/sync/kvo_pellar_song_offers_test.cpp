// Creating, refreshing, superseding and pruning song offers against local songs and decisions.
#include "model/kvo_team.h"
#include "sync/kvo_pellar_song_offers.h"
#include "sync/kvo_pellar_songs.h"

#include <gtest/gtest.h>

namespace {

// Fixed time handed to each merge, so that createdAt and decidedAt can be compared with an exact
// text.
const QString songOfferNow = QStringLiteral("2026-03-01T10:00:00.000");

// The book of one host with its journal, and helpers to describe songs.
struct SongOfferBook {
    // The merge works on this list in place, so its tests read the outcome here. The prune tests
    // read the list it returns instead.
    std::vector<KvoJson> offers;
    // Filed under the UTF-8 version key, for example ["t1",0,"cadenzo","bbbb"]. It starts as an
    // object, not as null, so that a key lookup is valid from the first call.
    KvoJson decisions = KvoJson::object();
    // Holds entries in two forms: version keys, and older texts made of peer, team, slot, time and
    // size. The merge has to recognise both.
    KvoOrderedSet dismissed;
    QStringList journal; // "<status>|<peer or -"

    // The sink captures this, so it must not outlive the book. Both helpers create it only for the
    // length of one call. The JSON argument is left out of the journal text, and a missing peer
    // shows as "-".
    KvoPellarSongJournal journalSink() {
        return [this](const QString& status, const KvoJson&, const std::optional<QString>& peer) {
            journal.append(status + QLatin1Char('|') + peer.value_or(QStringLiteral("-")));
        };
    }

    // Returns true when the merge changed the book, be it an offer, its sources or a decision. A
    // null local stands for a slot without a local song.
    bool merge(const KvoJson* local, const QString& peerId, const QString& address, const KvoJson& peer) {
        // The struct is filled by position and takes the address before the peer id, the reverse
        // of the parameters above. Both are QString, so a swap would still compile.
        const KvoPellarPeerSong song{local, address, peerId, peer, QStringLiteral("Halle ") + peerId, 0.0};
        return kvoMergePellarSongOffer({offers, decisions, dismissed}, song, songOfferNow, journalSink());
    }

    // Takes the local songs as descriptors and leaves the outcome to the returned struct: kept
    // holds the surviving offers and dropped tells whether any went.
    KvoPellarSongPrune prune(const KvoTeamList& teams, const std::vector<KvoJson>& local) {
        return kvoPrunePellarSongOffers(offers, teams, local, decisions, dismissed, journalSink());
    }

    // Keeps the order of the book, so a comparison also checks where a new offer was placed.
    QStringList offerVersions() const {
        QStringList versions;
        for (const KvoJson& offer : offers) {
            versions.append(kvoPellarOfferVersionKey(offer));
        }
        return versions;
    }
};

KvoJson songOfferDescriptor(const char* slot, const char* hash, double modifiedAt = 1700000000.5,
                            std::int64_t size = 4096) {
    // The season is 0.0 here and in the identity key below; the two have to agree, because
    // songOfferVersion builds its keys from the same zero season.
    KvoJson descriptor{{"teamId", "t1"},
                       {"teamName", "Eins"},
                       {"seasonEpoch", 0.0},
                       {"slot", slot},
                       {"identityKey", kvoToUtf8(pellarSongIdentityKey("t1", QString::fromUtf8(slot), 0.0))},
                       {"path", "t1/cz.mp3"},
                       {"fileName", "cz.mp3"},
                       {"size", size},
                       {"modifiedAt", modifiedAt}};
    // An empty hash leaves out both fields, which is how a peer without hashes is described. Any
    // other text is stored exactly as given, so tests can pass upper case and blanks.
    if (*hash) {
        descriptor["contentHash"] = hash;
        descriptor["revision"] = hash;
    }
    return descriptor;
}

// The key expected for a song of songOfferDescriptor: same team, same zero season. The slot
// cadenzo with bbbb gives ["t1",0,"cadenzo","bbbb"].
QString songOfferVersion(const char* slot, const QString& hash) {
    return pellarSongVersionKey(QStringLiteral("t1"), QString::fromUtf8(slot), hash, 0.0);
}

// Lists the sources as "id@address" in their stored order. Nothing is sorted here, so the tests
// see the order the merge itself produced.
QStringList songOfferSourceIds(const KvoJson& offer) {
    QStringList ids;
    for (const KvoJson& source : kvoPellarOfferSources(offer)) {
        ids.append(QString::fromStdString(source.value("serverId", "")) + QLatin1Char('@') +
                   QString::fromStdString(source.value("address", "")));
    }
    return ids;
}

// Equal content is no reason for an offer, but it does remove one that is pending for the slot.
// The journal gets an entry only when something was really removed.
TEST(PellarSongMerge, EqualContentCreatesNothingAndClearsOnlyWhatExists) {
    SongOfferBook book;
    const KvoJson local = songOfferDescriptor("cadenzo", "aaaa");
    // Equal at every run: nothing changes and nothing is journalled.
    for (int run = 0; run < 3; ++run) {
        // The hashes differ only in case, "aaaa" against "AAAA", and must count as equal.
        EXPECT_FALSE(book.merge(&local, QStringLiteral("p1"), QStringLiteral("http://127.0.0.2:8000"),
                                songOfferDescriptor("cadenzo", "AAAA")));
    }
    EXPECT_TRUE(book.offers.empty());
    EXPECT_TRUE(book.journal.isEmpty()) << book.journal.join(QLatin1Char(',')).toStdString();

    // A pending offer of the slot goes once the peer has the local content again.
    const KvoJson older = songOfferDescriptor("cadenzo", "aaaa", 1700000000.5, 10);
    // This offer has to exist first, otherwise the next merge would have nothing to clear.
    ASSERT_TRUE(book.merge(&older, QStringLiteral("p1"), QStringLiteral("http://127.0.0.2:8000"),
                           songOfferDescriptor("cadenzo", "bbbb")));
    ASSERT_EQ(book.offers.size(), 1u);
    // The offer came from p1, the equal content comes from p2. The offer goes all the same, so the
    // clearing is by slot and not by peer.
    EXPECT_TRUE(book.merge(&local, QStringLiteral("p2"), QStringLiteral("http://127.0.0.3:8000"),
                           songOfferDescriptor("cadenzo", "aaaa")));
    EXPECT_TRUE(book.offers.empty());
    // The second entry names p2, the peer whose song matched, not p1 who had made the offer. The
    // three equal runs at the start left no entry.
    EXPECT_EQ(book.journal, QStringList({"song_offer_created|p1", "song_same_content|p2"}));
}

// The peer sends its hash as " BBBB ". The keys and contentHash use the trimmed lower-case form,
// while the source keeps the revision as it was sent.
TEST(PellarSongMerge, NewOfferCarriesTheDescriptorAndItsRecord) {
    SongOfferBook book;
    const KvoJson local = songOfferDescriptor("cadenzo", "aaaa");
    ASSERT_TRUE(book.merge(&local, QStringLiteral("p1"), QStringLiteral("http://127.0.0.2:8000"),
                           songOfferDescriptor("cadenzo", " BBBB ")));
    ASSERT_EQ(book.offers.size(), 1u);
    const KvoJson& offer = book.offers.front();
    const QString version = songOfferVersion("cadenzo", QStringLiteral("bbbb"));
    EXPECT_EQ(offer["id"], kvoToUtf8(version));
    EXPECT_EQ(offer["versionKey"], kvoToUtf8(version));
    EXPECT_EQ(offer["kind"], "song_offer");
    EXPECT_EQ(offer["contentHash"], "bbbb");
    // True because the descriptor brought a contentHash of its own. A version made up from time
    // and size is marked false, as PeerWithoutHashesIsComparedBySizeAndTime shows.
    EXPECT_EQ(offer["hashVerified"], true);
    EXPECT_EQ(offer["status"], "pending");
    EXPECT_EQ(offer["createdAt"], kvoToUtf8(songOfferNow));
    EXPECT_EQ(offer["fileName"], "cz.mp3");
    EXPECT_EQ(offer["sourceName"], "Halle p1");
    // The revision here still reads " BBBB ", although contentHash above is already "bbbb".
    EXPECT_EQ(offer["sources"], KvoJson::parse(R"([{"serverId":"p1","address":"http://127.0.0.2:8000",
        "sourceName":"Halle p1","revision":" BBBB ","modifiedAt":1700000000.5,"size":4096}])"));
}

// A peer has one current song per slot, so its new version withdraws it as a source of the earlier
// offer. That offer disappears only if no other source is left.
TEST(PellarSongMerge, ASecondChangeOfOnePeerSupersedesItsFirst) {
    const KvoJson local = songOfferDescriptor("cadenzo", "aaaa");
    const QString p1 = QStringLiteral("p1");
    const QString p2 = QStringLiteral("p2");
    const QString addressOne = QStringLiteral("http://127.0.0.2:8000");
    const QString addressTwo = QStringLiteral("http://127.0.0.3:8000");

    // Only p1 offered A: A goes.
    SongOfferBook alone;
    ASSERT_TRUE(alone.merge(&local, p1, addressOne, songOfferDescriptor("cadenzo", "a1")));
    ASSERT_TRUE(alone.merge(&local, p1, addressOne, songOfferDescriptor("cadenzo", "b2")));
    EXPECT_EQ(alone.offerVersions(), QStringList({songOfferVersion("cadenzo", QStringLiteral("b2"))}));
    // The old offer is journalled as superseded before the new one is journalled as created.
    EXPECT_EQ(alone.journal,
              QStringList({"song_offer_created|p1", "song_offer_superseded|p1", "song_offer_created|p1"}));

    // p2 still offers A: A stays with p2 alone.
    SongOfferBook shared;
    ASSERT_TRUE(shared.merge(&local, p1, addressOne, songOfferDescriptor("cadenzo", "a1")));
    // The same hash gives the same version key, so p2 joins the offer of p1 as a second source.
    ASSERT_TRUE(shared.merge(&local, p2, addressTwo, songOfferDescriptor("cadenzo", "a1")));
    ASSERT_TRUE(shared.merge(&local, p1, addressOne, songOfferDescriptor("cadenzo", "b2")));
    // The a1 offer keeps its place at the front and the b2 offer is appended.
    EXPECT_EQ(shared.offerVersions(), QStringList({songOfferVersion("cadenzo", QStringLiteral("a1")),
                                                   songOfferVersion("cadenzo", QStringLiteral("b2"))}));
    EXPECT_EQ(songOfferSourceIds(shared.offers[0]), QStringList({"p2@http://127.0.0.3:8000"}));
    EXPECT_EQ(songOfferSourceIds(shared.offers[1]), QStringList({"p1@http://127.0.0.2:8000"}));
}

// Offers are told apart by version key, so two peers with equal content share one. The sources are
// sorted by server id, whichever peer reported first.
TEST(PellarSongMerge, TwoPeersOfOneVersionGiveOneOfferWithSortedSources) {
    SongOfferBook book;
    const KvoJson local = songOfferDescriptor("cadenzo", "aaaa");
    // p2 comes first on purpose: only then does the order p1, p2 below prove that the sources are
    // sorted.
    ASSERT_TRUE(book.merge(&local, QStringLiteral("p2"), QStringLiteral("http://127.0.0.3:8000"),
                           songOfferDescriptor("cadenzo", "bbbb")));
    EXPECT_TRUE(book.merge(&local, QStringLiteral("p1"), QStringLiteral("http://127.0.0.2:8000"),
                           songOfferDescriptor("cadenzo", "bbbb")));
    ASSERT_EQ(book.offers.size(), 1u);
    EXPECT_EQ(songOfferSourceIds(book.offers[0]),
              QStringList({"p1@http://127.0.0.2:8000", "p2@http://127.0.0.3:8000"}));
    // The offer's own peer field follows the first source after sorting. It moved from p2 to p1
    // when p1 joined.
    EXPECT_EQ(book.offers[0]["peerServerId"], "p1");
    // The same word again changes nothing; a new address of p2 replaces its old source.
    EXPECT_FALSE(book.merge(&local, QStringLiteral("p1"), QStringLiteral("http://127.0.0.2:8000"),
                            songOfferDescriptor("cadenzo", "bbbb")));
    EXPECT_TRUE(book.merge(&local, QStringLiteral("p2"), QStringLiteral("http://127.0.0.4:8000"),
                           songOfferDescriptor("cadenzo", "bbbb")));
    // Still two entries: a source is found by its server id, so the changed address does not add a
    // third.
    EXPECT_EQ(songOfferSourceIds(book.offers[0]),
              QStringList({"p1@http://127.0.0.2:8000", "p2@http://127.0.0.4:8000"}));
}

// A version counts as decided through either store, the decisions or the dismissed set. The block
// covers that one version and not the slot.
TEST(PellarSongMerge, ADecidedVersionIsNotOfferedAgainButALaterOneIs) {
    const KvoJson local = songOfferDescriptor("cadenzo", "aaaa");
    const struct {
        const char* how;
        bool asDecision;
    } cases[] = {{"decision", true}, {"dismissed", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        SongOfferBook book;
        const QString b = songOfferVersion("cadenzo", QStringLiteral("bbbb"));
        if (c.asDecision) {
            // The decision is filed under the version key of bbbb, the key the merge arrives at
            // for the descriptor below.
            book.decisions[kvoToUtf8(b)] =
                KvoPellarSongDecision{"keep_local", songOfferNow, "", "bbbb"}.toJson();
        } else {
            book.dismissed.insert(b);
        }
        // False as well as an empty book: skipping a decided version counts as no change.
        EXPECT_FALSE(book.merge(&local, QStringLiteral("p1"), QStringLiteral("http://127.0.0.2:8000"),
                                songOfferDescriptor("cadenzo", "bbbb")));
        EXPECT_TRUE(book.offers.empty());
        // The hash cccc leads to another version key, so the answer given for bbbb does not cover
        // it.
        EXPECT_TRUE(book.merge(&local, QStringLiteral("p1"), QStringLiteral("http://127.0.0.2:8000"),
                               songOfferDescriptor("cadenzo", "cccc")));
        EXPECT_EQ(book.offerVersions(), QStringList({songOfferVersion("cadenzo", QStringLiteral("cccc"))}));
    }
}

// The local song has a hash, the peer's has none, so the hashes cannot decide. The size must then
// match exactly, while the times may differ a little.
TEST(PellarSongMerge, PeerWithoutHashesIsComparedBySizeAndTime) {
    const KvoJson local = songOfferDescriptor("cadenzo", "aaaa", 1700000000.5, 4096);
    // Against the local time of 1700000000.5, differences of 0.4 and 0.5 seconds still count as
    // equal and 0.6 seconds does not. For the size, a single byte more is enough for an offer.
    const struct {
        double peerTime;
        std::int64_t peerSize;
        bool offered;
    } cases[] = {
        {1700000000.5, 4096, false}, {1700000000.9, 4096, false}, {1700000000.0, 4096, false},
        {1700000001.1, 4096, true},  {1700000000.5, 4097, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.peerTime);
        SongOfferBook book;
        EXPECT_EQ(book.merge(&local, QStringLiteral("p1"), QStringLiteral("http://127.0.0.2:8000"),
                             songOfferDescriptor("cadenzo", "", c.peerTime, c.peerSize)),
                  c.offered);
        ASSERT_EQ(book.offers.size(), c.offered ? 1u : 0u);
        if (c.offered) {
            // Without a content hash the version is built from a hash over peer, legacy key, time
            // and size.
            const QString legacy = pellarLegacySongHash(QStringLiteral("p1"), QStringLiteral("t1:cadenzo"),
                                                        c.peerTime, c.peerSize);
            EXPECT_EQ(book.offers[0]["hashVerified"], false);
            EXPECT_EQ(book.offers[0]["contentHash"], kvoToUtf8(legacy));
            // The descriptor has no revision either, so the source gets the same derived hash.
            EXPECT_EQ(book.offers[0]["sources"][0]["revision"], kvoToUtf8(legacy));
        }
    }
}

// An old dismissal names peer, team, slot, time and size but no version key. When it matches, the
// merge creates no offer; it records a decision under the version key and adds that key to the
// dismissed set.
TEST(PellarSongMerge, AnOldDismissalBecomesADecision) {
    SongOfferBook book;
    book.dismissed.insert(QStringLiteral("p1:t1:cadenzo:1700000002.5:4096"));
    const KvoJson local = songOfferDescriptor("cadenzo", "aaaa", 1700000000.5, 4096);
    // Two seconds later than the local song, so this would become an offer if the old entry did
    // not match.
    const KvoJson peer = songOfferDescriptor("cadenzo", "", 1700000002.5, 4096);
    // True without any offer, because the decision and the dismissed key are new in the book.
    EXPECT_TRUE(book.merge(&local, QStringLiteral("p1"), QStringLiteral("http://127.0.0.2:8000"), peer));
    EXPECT_TRUE(book.offers.empty());
    const QString legacy =
        pellarLegacySongHash(QStringLiteral("p1"), QStringLiteral("t1:cadenzo"), 1700000002.5, 4096);
    // The peer sent no hash, so the derived legacy hash takes its place in the version key.
    const QString version = songOfferVersion("cadenzo", legacy);
    ASSERT_TRUE(book.decisions.contains(kvoToUtf8(version)));
    EXPECT_EQ(book.decisions[kvoToUtf8(version)],
              (KvoPellarSongDecision{"keep_local_migrated", songOfferNow,
                                     pellarSongIdentityKey("t1", "cadenzo", 0.0), legacy}
                   .toJson()));
    EXPECT_TRUE(book.dismissed.contains(version));
    // Decided now: the next run changes nothing; another peer's entry does not match.
    EXPECT_FALSE(book.merge(&local, QStringLiteral("p1"), QStringLiteral("http://127.0.0.2:8000"), peer));
    // The old entry begins with p1. The derived hash contains the peer id too, so p9 has a version
    // key of its own, and the decision for p1 does not reach it.
    EXPECT_TRUE(book.merge(&local, QStringLiteral("p9"), QStringLiteral("http://127.0.0.9:8000"), peer));
    EXPECT_EQ(book.offers.size(), 1u);
}

// One team t1 with program p1 and, if asked, p2. It has no extra tracks, which is what makes the
// slot extra:gone unknown to it.
KvoTeamList songOfferTeams(double epoch, bool withP2) {
    KvoJson programs = KvoJson::array({{{"id", "p1"}, {"name", "Kür"}, {"track", "p1.mp3"}}});
    if (withP2) {
        programs.push_back({{"id", "p2"}, {"name", "Show"}, {"track", "p2.mp3"}});
    }
    return {KvoTeam::fromJson(
        KvoJson{{"id", "t1"}, {"name", "Eins"}, {"seasonEpoch", epoch}, {"mainPrograms", programs}})};
}

// A program slot needs its program in the local team, whereas an extra or cadenzo slot stays
// without one. All offers of a team go when its season no longer matches that of the offer.
TEST(PellarSongPrune, DropsOffersThatNoLongerFit) {
    const KvoJson local = songOfferDescriptor("cadenzo", "aaaa");
    // The offers are made for season 0.0. A local season of 0.0009 still counts as the same one,
    // 5.0 does not.
    const struct {
        const char* change;
        double epoch;
        bool withP2;
        QStringList kept;
        // The peer part is "-" in each entry, as the prune reports no peer.
        QStringList journal;
    } cases[] = {
        {"nothing", 0.0, true, {"program:p2", "extra:gone", "cadenzo"}, {}},
        // An extra track the local team lacks stays: the download adds it.
        {"p2 removed", 0.0, false, {"extra:gone", "cadenzo"}, {"song_offer_invalid_assignment|-"}},
        {"season reset",
         5.0,
         true,
         {},
         {"song_offer_invalid_assignment|-", "song_offer_invalid_assignment|-",
          "song_offer_invalid_assignment|-"}},
        {"season within tolerance", 0.0009, true, {"program:p2", "extra:gone", "cadenzo"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        SongOfferBook book;
        // Three slots of one peer do not supersede each other, so all three offers stand side by
        // side. The kept lists above follow this order.
        for (const char* slot : {"program:p2", "extra:gone", "cadenzo"}) {
            ASSERT_TRUE(book.merge(nullptr, QStringLiteral("p1"), QStringLiteral("http://127.0.0.2:8000"),
                                   songOfferDescriptor(slot, "bbbb")));
        }
        // Removes the three created entries, so that only those of the prune are compared.
        book.journal.clear();
        // The local song has the hash aaaa and the offers have bbbb, so equal content cannot be
        // the reason for a drop here.
        const KvoPellarSongPrune prune = book.prune(songOfferTeams(c.epoch, c.withP2), {local});
        QStringList kept;
        for (const KvoJson& offer : prune.kept) {
            kept.append(QString::fromStdString(offer["slot"].get<std::string>()));
        }
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(prune.dropped, !c.journal.isEmpty());
        EXPECT_EQ(book.journal, c.journal);
    }
    // A team that is gone takes its offers along.
    SongOfferBook book;
    ASSERT_TRUE(book.merge(nullptr, QStringLiteral("p1"), QStringLiteral("http://127.0.0.2:8000"),
                           songOfferDescriptor("cadenzo", "bbbb")));
    // The empty team list means that t1 no longer exists.
    EXPECT_TRUE(book.prune({}, {}).dropped);
}

// Of the versions aaaa, bbbb and cccc, the first goes because the local song is equal, the second
// because it is dismissed. The third stays and has its missing fields filled in.
TEST(PellarSongPrune, DropsEqualAndDecidedVersionsAndRenewsOldOffers) {
    // Three peers, three versions (one peer's versions would supersede each other).
    SongOfferBook book;
    for (const char* peer : {"pa", "pb", "pc"}) {
        // Repeats the second letter of the peer name, so "pa" gives "aaaa". The closing zero is
        // needed because the descriptor takes a C string.
        const char hash[] = {peer[1], peer[1], peer[1], peer[1], '\0'};
        ASSERT_TRUE(book.merge(nullptr, QString::fromLatin1(peer), QStringLiteral("http://127.0.0.2:8000"),
                               songOfferDescriptor("cadenzo", hash)));
    }
    ASSERT_EQ(book.offers.size(), 3u);
    // An offer stored by an older version: no identity key, no sources.
    KvoJson old = book.offers[2];
    // The copy is the cccc offer of pc, the last one merged and the one meant to survive.
    old.erase("identityKey");
    old.erase("sources");
    // The blanks must be gone once the source list is rebuilt from the peer fields, and the
    // expected source below is p1 without them.
    old["peerServerId"] = " p1 ";
    old["peerAddress"] = "http://127.0.0.2:8000";
    book.offers[2] = old;
    // Only the version key is put in, with no journal entry and no change to the offer itself.
    book.dismissed.insert(songOfferVersion("cadenzo", QStringLiteral("bbbb")));
    book.journal.clear();

    // The local hash is in upper case and must still match the offer of aaaa.
    const KvoPellarSongPrune prune =
        book.prune(songOfferTeams(0.0, true), {songOfferDescriptor("cadenzo", "AAAA")});
    EXPECT_TRUE(prune.dropped);
    // Only the equal version is journalled. The dismissed one is dropped without an entry.
    EXPECT_EQ(book.journal, QStringList({"song_same_content|-"}));
    ASSERT_EQ(prune.kept.size(), 1u);
    EXPECT_EQ(prune.kept[0]["contentHash"], "cccc");
    // Derived again from the team, slot and season still stored in the offer.
    EXPECT_EQ(prune.kept[0]["identityKey"], kvoToUtf8(pellarSongIdentityKey("t1", "cadenzo", 0.0)));
    EXPECT_EQ(songOfferSourceIds(prune.kept[0]), QStringList({"p1@http://127.0.0.2:8000"}));

    // Nothing to drop: nothing dropped.
    SongOfferBook quiet;
    ASSERT_TRUE(quiet.merge(nullptr, QStringLiteral("p1"), QStringLiteral("http://127.0.0.2:8000"),
                            songOfferDescriptor("cadenzo", "cccc")));
    // The team and season fit, cccc differs from aaaa and nothing is decided, so no reason for a
    // drop is left.
    EXPECT_FALSE(quiet.prune(songOfferTeams(0.0, true), {songOfferDescriptor("cadenzo", "aaaa")}).dropped);
}

} // namespace
