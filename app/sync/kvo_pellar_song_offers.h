#pragma once

#include "model/kvo_team.h"
#include "util/kvo_json.h"
#include "util/kvo_ordered_set.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Creating and pruning song offers: the pure part, on the lists and maps the owner keeps.

// The owner's offers, decisions (version key -> decision map) and dismissed version keys.
struct KvoPellarSongBook {
    std::vector<KvoJson>& offers;
    KvoJson& decisions;
    KvoOrderedSet& dismissed;
};

// One journal line of an incoming song matter: status, record, peer (none: no peer).
using KvoPellarSongJournal =
    std::function<void(const QString& status, const KvoJson& record, const std::optional<QString>& peer)>;

// One song a peer describes, with what the run knows about it.
struct KvoPellarPeerSong {
    const KvoJson* local = nullptr; // the local descriptor of the same legacy key, if any
    QString peerAddress{};
    QString peerServerId{}; // may be empty
    KvoJson descriptor = KvoJson::object();
    QString sourceName{};
    std::optional<double> localTeamEpoch{}; // the local team's season, when the peer sends none
};

// A size from a descriptor or source: a number rounded, else text parsed as an integer, else 0.
std::int64_t kvoPellarSongSize(const KvoJson& value);

// Merges one peer song into the book: equal content clears the slot's offers, a decided version
// changes nothing, a new version becomes an offer (superseding the peer's older ones) and a known
// one gets the peer as a source. True when the book changed. "now" is the local ISO time.
bool kvoMergePellarSongOffer(KvoPellarSongBook book, const KvoPellarPeerSong& song, const QString& now,
                             const KvoPellarSongJournal& journal);

// The offers that stay against the local teams and descriptors, in order and brought into the
// current form (identity key, sources); every dropped one is journalled as its reason says.
struct KvoPellarSongPrune {
    std::vector<KvoJson> kept;
    bool dropped = false;
};
KvoPellarSongPrune kvoPrunePellarSongOffers(const std::vector<KvoJson>& offers, const KvoTeamList& teams,
                                            const std::vector<KvoJson>& localDescriptors,
                                            const KvoJson& decisions, const KvoOrderedSet& dismissed,
                                            const KvoPellarSongJournal& journal);
