#pragma once

#include "model/kvo_team.h"
#include "util/kvo_json.h"
#include "util/kvo_ordered_map.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The song files that hosts sharing a team compare by content: the slot names, the keys that name
// a slot and one content of it, and the records of offers, their sources and the user's decisions.
// Descriptors and offers stay plain JSON maps (an offer carries every key of the peer's descriptor
// as received); the small records below are read from and written to the same maps.

// Slot names. "main" (the team's own track) comes only from older hosts: it is accepted in offers,
// by the song route and by the download, but never described.
inline constexpr char kvoPellarProgramSlotPrefix[] = "program:";
inline constexpr char kvoPellarExtraSlotPrefix[] = "extra:";
inline constexpr char kvoPellarCadenzoSlot[] = "cadenzo";
inline constexpr char kvoPellarMainSlot[] = "main";

// Offer statuses; only "pending" is written when an offer is created.
inline constexpr char kvoPellarOfferPending[] = "pending";

// Decision actions.
inline constexpr char kvoPellarDecisionAccepted[] = "accepted";
inline constexpr char kvoPellarDecisionKeepLocal[] = "keep_local";
inline constexpr char kvoPellarDecisionKeepLocalMigrated[] = "keep_local_migrated";

// Compact JSON [team id trimmed, epoch x 1000 rounded half away from zero, slot trimmed]: one slot
// of one season of one team.
QString pellarSongIdentityKey(const QString& teamId, const QString& slot, double seasonEpoch);
// The identity key's array plus the content hash, trimmed and in lower case: one content of a slot.
QString pellarSongVersionKey(const QString& teamId, const QString& slot, const QString& contentHash,
                             double seasonEpoch);
// "<team id>:<slot>", untrimmed: the key of the song maps of a run and of older dismissals.
QString pellarSongLegacyKey(const QString& teamId, const QString& slot);

// The stand-in content hash of a peer that sends none: the lower-case SHA-256 of the canonical
// JSON of ["legacy", peer server id, legacy key, modifiedAt as a real, size as an integer].
QString pellarLegacySongHash(const QString& peerServerId, const QString& legacyKey, double modifiedAt,
                             std::int64_t size);

// Whether a dismissal stored by an older version ("<peer>:<legacy key>:<modifiedAt>:<size>", or
// with "MapEntry(" before the legacy key and more text before the time) names this peer song:
// modification time within 0.001 s, size equal.
bool pellarLegacySongDecisionMatches(const QString& entry, const QString& peerServerId, std::int64_t size,
                                     const QString& legacyKey, double modifiedAt);

// The track reference a slot names in a team ("main", "program:<id>" of the resolved programs,
// "cadenzo", "extra:<id>"), untrimmed; none for an unknown slot or id.
std::optional<QString> kvoPellarSongSlotTrack(const KvoTeam& team, const QString& slot);

// One peer known to offer a version.
struct KvoPellarSongSource {
    QString serverId{};
    QString address{}; // the base address the run used
    QString sourceName{};
    QString revision{}; // the descriptor's revision, else the offer's content hash
    double modifiedAt = 0.0;
    std::int64_t size = 0;

    // {serverId, address, sourceName, revision, modifiedAt, size}.
    KvoJson toJson() const;
};

// The user's word on one version, stored under its version key and never removed.
struct KvoPellarSongDecision {
    QString action{};    // kvoPellarDecisionAccepted, ...KeepLocal or ...KeepLocalMigrated
    QString decidedAt{}; // local ISO-8601 time
    QString identityKey{};
    QString contentHash{};

    // {action, decidedAt, identityKey, contentHash}.
    KvoJson toJson() const;
    // Lenient: missing or non-text values read as "".
    static KvoPellarSongDecision fromJson(const KvoJson& map);
};

// One entry of the content-hash cache, keyed by the file's normalised absolute path.
struct KvoPellarHashCacheEntry {
    std::int64_t size = 0;
    std::int64_t modifiedMicros = 0;
    QString hash{}; // lower-case hexadecimal SHA-256

    // {size, modifiedMicros, hash}.
    KvoJson toJson() const;
    // None when the value is no map or a field is missing or of the wrong kind.
    static std::optional<KvoPellarHashCacheEntry> fromJson(const KvoJson& map);
};

// A season epoch or time read leniently: a number or numeric text, else none.
std::optional<double> kvoPellarSongNumber(const KvoJson& map, const char* key);

// Descriptors keyed by legacy key: map elements of a list (others skipped), copied; elements with
// an empty team id or slot text skipped; a later key replaces an earlier one. No list: none.
KvoOrderedMap<KvoJson> kvoPellarSongMap(const KvoJson& value);

// An offer's sources: the map elements of its `sources` list; without such a list (an offer of
// an older version) one source of its trimmed peerServerId, peerAddress and sourceName, or none
// when both are empty.
std::vector<KvoJson> kvoPellarOfferSources(const KvoJson& offer);

// The offer's trimmed identityKey, else the key of its teamId, slot and season epoch (else 0).
QString kvoPellarOfferIdentityKey(const KvoJson& offer);
// The offer's versionKey text, trimmed.
QString kvoPellarOfferVersionKey(const KvoJson& offer);
