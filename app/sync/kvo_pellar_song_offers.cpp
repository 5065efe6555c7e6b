/*
 * Turns the songs that peers describe into a list of offers and later removes the offers that no
 * longer fit. Two keys carry the logic: the identity key stands for team, slot and season, and the
 * version key adds the content hash. Merging uses the first to find offers for the same place and
 * the second to recognise a version already offered or decided. Pruning checks the list again
 * against the present teams, local hashes and decisions. Both report through the journal function
 * they are given and leave saving to the caller.
 */
#include "kvo_pellar_song_offers.h"

#include "kvo_pellar_apply_rules.h"
#include "kvo_pellar_songs.h"
#include "util/kvo_lenient.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

// Without content hashes, files this close in time (and equal in size) count as the same.
constexpr double songOfferLegacyTimeTolerance = 0.5;

QString songOfferText(const KvoJson& map, const char* key) {
    return kvoReadText(kvoField(map, key));
}

// An empty server id stays an empty text and does not become "no peer"; pruning is what passes
// none.
std::optional<QString> songOfferJournalPeer(const QString& peerServerId) {
    return peerServerId;
}

// Sorting by this text makes the order of the sources independent of which peer answered first.
QString songOfferSourceOrder(const KvoJson& source) {
    return songOfferText(source, "serverId") + QLatin1Char(':') + songOfferText(source, "address");
}

bool songOfferListsPeer(const std::vector<KvoJson>& sources, const QString& peerServerId) {
    return std::any_of(sources.begin(), sources.end(), [&](const KvoJson& source) {
        return songOfferText(source, "serverId") == peerServerId;
    });
}

std::vector<KvoJson> songOfferSourcesWithout(std::vector<KvoJson> sources, const QString& peerServerId) {
    sources.erase(std::remove_if(sources.begin(), sources.end(),
                                 [&](const KvoJson& source) {
                                     return songOfferText(source, "serverId") == peerServerId;
                                 }),
                  sources.end());
    return sources;
}

// Slots without the program prefix pass unchecked here. A program slot must name a program the
// team still has, so deleting a program makes its offers invalid.
bool songOfferProgramSlotValid(const KvoTeam& team, const QString& slot) {
    if (!slot.startsWith(QLatin1String(kvoPellarProgramSlotPrefix))) {
        return true;
    }
    const KvoMainProgramList programs = team.resolvedMainPrograms();
    return std::any_of(programs.begin(), programs.end(), [&](const KvoMainProgram& program) {
        return QLatin1String(kvoPellarProgramSlotPrefix) + program.id() == slot;
    });
}

} // namespace

// 1023.6 gives 1024, the text "2048" gives 2048, and null or unreadable text gives 0.
std::int64_t kvoPellarSongSize(const KvoJson& value) {
    if (value.is_number()) {
        if (const std::optional<double> number = kvoReadDouble(value)) {
            return kvoRoundHalfAwayFromZero(*number).value_or(0);
        }
        return 0;
    }
    if (value.is_null()) {
        return 0;
    }
    return kvoParseInteger(kvoToUtf8(kvoReadText(value))).value_or(0);
}

// The cases are tried in a fixed order and the first that applies returns: same file by size and
// time, same content, already decided, known version, new version. A true result tells the caller
// that the book differs from before.
bool kvoMergePellarSongOffer(KvoPellarSongBook book, const KvoPellarPeerSong& song, const QString& now,
                             const KvoPellarSongJournal& journal) {
    const KvoJson& peer = song.descriptor;
    const QString teamId = songOfferText(peer, "teamId");
    const QString slot = songOfferText(peer, "slot");
    // The season falls back to that of the local team and then to 0, so a peer that sends none
    // still gets the identity key of the local season.
    const double epoch = kvoPellarSongNumber(peer, "seasonEpoch").value_or(song.localTeamEpoch.value_or(0.0));
    const double modifiedAt = kvoPellarSongNumber(peer, "modifiedAt").value_or(0.0);
    const std::int64_t size = kvoPellarSongSize(kvoField(peer, "size"));
    const QString legacyKey = pellarSongLegacyKey(teamId, slot);

    QString contentHash = songOfferText(peer, "contentHash").trimmed().toLower();
    const bool hashVerified = !contentHash.isEmpty();
    // Without a content hash a substitute is built from the peer, the slot, the time and the size.
    // The offer then carries hashVerified false.
    if (!hashVerified) {
        contentHash = pellarLegacySongHash(song.peerServerId, legacyKey, modifiedAt, size);
    }
    const QString identityKey = pellarSongIdentityKey(teamId, slot, epoch);
    const QString versionKey = pellarSongVersionKey(teamId, slot, contentHash, epoch);
    const QString localHash =
        song.local ? songOfferText(*song.local, "contentHash").trimmed().toLower() : QString();

    if (!hashVerified && song.local) {
        const std::int64_t localSize = kvoPellarSongSize(kvoField(*song.local, "size"));
        const double localModifiedAt = kvoPellarSongNumber(*song.local, "modifiedAt").value_or(0.0);
        // With equal sizes, times of 1000.0 and 1000.4 count as the same file, while 1000.0 and
        // 1000.6 do not. Existing offers are left as they are in this case.
        if (localSize == size && std::abs(localModifiedAt - modifiedAt) <= songOfferLegacyTimeTolerance) {
            return false;
        }
    }

    // The local file already has this content, so the offers for this slot and season go,
    // whichever peer they came from and whichever version they name. An empty local hash does not
    // count as equal.
    if (song.local && !localHash.isEmpty() && localHash == contentHash) {
        const auto kept = std::remove_if(book.offers.begin(), book.offers.end(), [&](const KvoJson& offer) {
            return kvoPellarOfferIdentityKey(offer) == identityKey;
        });
        // Must be worked out before the erase, which invalidates the iterator.
        const bool removed = kept != book.offers.end();
        book.offers.erase(kept, book.offers.end());
        // Only a removal is news: equal songs meet at every run, and a line each time would grow the
        // journal without end.
        if (removed) {
            journal(
                QStringLiteral("song_same_content"),
                KvoJson{{"type", "song"},
                        {"teamId", kvoToUtf8(teamId)},
                        {"payload", {{"slot", kvoToUtf8(slot)}, {"contentHash", kvoToUtf8(contentHash)}}}},
                songOfferJournalPeer(song.peerServerId));
        }
        return removed;
    }

    bool changed = false;
    // A dismissal noted in the older form is translated once into a decision under the version
    // key. From then on the lookup below finds it directly.
    if (!book.decisions.contains(kvoToUtf8(versionKey))) {
        // A copy of the entries, because the loop inserts into the set it came from.
        const QStringList entries = book.dismissed.values();
        for (const QString& entry : entries) {
            if (pellarLegacySongDecisionMatches(entry, song.peerServerId, size, legacyKey, modifiedAt)) {
                book.decisions[kvoToUtf8(versionKey)] =
                    KvoPellarSongDecision{QLatin1String(kvoPellarDecisionKeepLocalMigrated), now, identityKey,
                                          contentHash}
                        .toJson();
                book.dismissed.insert(versionKey);
                changed = true;
                break;
            }
        }
    }
    // A decided version makes no offer. The result is true just when the translation above has
    // added something that needs saving.
    if (book.decisions.contains(kvoToUtf8(versionKey)) || book.dismissed.contains(versionKey)) {
        return changed;
    }

    const KvoJson& revision = kvoField(peer, "revision");
    // A peer that sends no revision gets the content hash in its place.
    const KvoJson source =
        KvoPellarSongSource{song.peerServerId, song.peerAddress,
                            song.sourceName,   revision.is_null() ? contentHash : kvoReadText(revision),
                            modifiedAt,        size}
            .toJson();

    const auto known = std::find_if(book.offers.begin(), book.offers.end(), [&](const KvoJson& offer) {
        return kvoPellarOfferVersionKey(offer) == versionKey;
    });
    if (known != book.offers.end()) {
        KvoJson& offer = *known;
        // The text before and after is compared at the end, so a peer that repeats the same
        // description does not count as a change.
        const QByteArray before = kvoJsonCompact(offer);
        // The peer's former source is replaced, not doubled: with sources A and B, a new answer
        // from B leaves A and B, the latter with its new address.
        std::vector<KvoJson> sources =
            songOfferSourcesWithout(kvoPellarOfferSources(offer), song.peerServerId);
        sources.push_back(source);
        std::stable_sort(sources.begin(), sources.end(), [](const KvoJson& a, const KvoJson& b) {
            return songOfferSourceOrder(a) < songOfferSourceOrder(b);
        });
        // Fields the peer does not send keep their value. The assignments below must follow this
        // copy, so that a "sources" field sent by the peer does not replace the merged list.
        for (const auto& item : peer.items()) {
            offer[item.key()] = item.value();
        }
        offer["sources"] = sources;
        offer["peerServerId"] = kvoToUtf8(song.peerServerId);
        offer["peerAddress"] = kvoToUtf8(song.peerAddress);
        offer["sourceName"] = kvoToUtf8(song.sourceName);
        return kvoJsonCompact(offer) != before;
    }

    // The peer's older versions of this slot give way: the peer leaves their sources, and an offer
    // without sources goes.
    std::vector<KvoJson> remaining;
    remaining.reserve(book.offers.size() + 1);
    for (const KvoJson& offer : book.offers) {
        const std::vector<KvoJson> sources = kvoPellarOfferSources(offer);
        // Example: version 1 has the sources P and Q, and P now describes version 2. Version 1
        // stays with Q alone and version 2 is added with P; had P been its sole source, version 1
        // would go.
        if (kvoPellarOfferIdentityKey(offer) != identityKey ||
            kvoPellarOfferVersionKey(offer) == versionKey ||
            !songOfferListsPeer(sources, song.peerServerId)) {
            remaining.push_back(offer);
            continue;
        }
        journal(QStringLiteral("song_offer_superseded"), offer, songOfferJournalPeer(song.peerServerId));
        std::vector<KvoJson> others = songOfferSourcesWithout(sources, song.peerServerId);
        if (!others.empty()) {
            KvoJson kept = offer;
            kept["sources"] = std::move(others);
            remaining.push_back(std::move(kept));
        }
    }

    // The peer's own fields come first and the ones set here go over them, so a peer cannot choose
    // the keys, the status or the sources of its offer.
    KvoJson offer = peer.is_object() ? peer : KvoJson::object();
    offer["id"] = kvoToUtf8(versionKey);
    offer["kind"] = "song_offer";
    offer["identityKey"] = kvoToUtf8(identityKey);
    offer["versionKey"] = kvoToUtf8(versionKey);
    offer["contentHash"] = kvoToUtf8(contentHash);
    offer["hashVerified"] = hashVerified;
    offer["peerServerId"] = kvoToUtf8(song.peerServerId);
    offer["peerAddress"] = kvoToUtf8(song.peerAddress);
    offer["sourceName"] = kvoToUtf8(song.sourceName);
    offer["sources"] = KvoJson::array({source});
    offer["status"] = kvoPellarOfferPending;
    offer["createdAt"] = kvoToUtf8(now);
    remaining.push_back(offer);
    // Replaced after the loop, which still reads the old list.
    book.offers = std::move(remaining);
    journal(QStringLiteral("song_offer_created"), offer, songOfferJournalPeer(song.peerServerId));
    return true;
}

// The given list stays untouched. An offer that is merely brought into the current form does not
// set "dropped"; the first reason that applies decides, so an offer gets at most one journal line.
KvoPellarSongPrune kvoPrunePellarSongOffers(const std::vector<KvoJson>& offers, const KvoTeamList& teams,
                                            const std::vector<KvoJson>& localDescriptors,
                                            const KvoJson& decisions, const KvoOrderedSet& dismissed,
                                            const KvoPellarSongJournal& journal) {
    QHash<QString, QString> localHashByIdentity;
    for (const KvoJson& descriptor : localDescriptors) {
        // If two descriptors share an identity key, the later one counts.
        localHashByIdentity.insert(songOfferText(descriptor, "identityKey"),
                                   songOfferText(descriptor, "contentHash").toLower());
    }
    KvoPellarSongPrune prune;
    for (const KvoJson& offer : offers) {
        const QString teamId = songOfferText(offer, "teamId");
        const QString slot = songOfferText(offer, "slot");
        const auto team =
            std::find_if(teams.begin(), teams.end(), [&](const KvoTeam& t) { return t.id() == teamId; });
        const QString identityKey = kvoPellarOfferIdentityKey(offer);
        const QString contentHash = songOfferText(offer, "contentHash").toLower();
        const QString versionKey = kvoPellarOfferVersionKey(offer);
        const double epoch = kvoPellarSongNumber(offer, "seasonEpoch").value_or(0.0);

        // The season is compared with a tolerance because it is a floating-point number. Once the
        // local team has moved to another season, offers for the old one go here.
        if (team == teams.end() || std::abs(team->seasonEpoch() - epoch) > kvoPellarSeasonTolerance ||
            !songOfferProgramSlotValid(*team, slot)) {
            journal(QStringLiteral("song_offer_invalid_assignment"), offer, std::nullopt);
            prune.dropped = true;
            continue;
        }
        const auto local = localHashByIdentity.constFind(identityKey);
        // The test for an empty hash keeps an offer without one from matching a descriptor without
        // one.
        if (!contentHash.isEmpty() && local != localHashByIdentity.cend() && *local == contentHash) {
            journal(QStringLiteral("song_same_content"), offer, std::nullopt);
            prune.dropped = true;
            continue;
        }
        // The user's choice has settled this version, so it goes without a journal line, unlike
        // the two cases above.
        if (!versionKey.isEmpty() &&
            (decisions.contains(kvoToUtf8(versionKey)) || dismissed.contains(versionKey))) {
            prune.dropped = true;
            continue;
        }
        KvoJson kept = offer;
        kept["identityKey"] = kvoToUtf8(identityKey);
        kept["sources"] = kvoPellarOfferSources(offer);
        prune.kept.push_back(std::move(kept));
    }
    return prune;
}
