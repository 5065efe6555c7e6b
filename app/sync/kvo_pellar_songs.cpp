/*
 * Builds the keys that name a team's song slot and one content of it, and converts the JSON
 * records that carry them. Identity and version keys share one array builder, so a version key is
 * the identity array with the hash appended, while the legacy key is a plain join used for song
 * maps and old dismissals. Offers are read with fallbacks: a stored key or source list wins, and
 * older single fields fill in when it is missing. Results depend on the arguments alone, so no
 * order of calls is needed.
 */
#include "kvo_pellar_songs.h"

#include "util/kvo_canonical_json.h"
#include "util/kvo_lenient.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <cmath>

namespace {

std::int64_t pellarSongEpochMillis(double seasonEpoch) {
    return kvoRoundHalfAwayFromZero(seasonEpoch * 1000.0).value_or(0);
}

// The order of the elements is part of the key, because the compact text is compared as a whole.
// Trimming happens here, so both key kinds ignore outer blanks, unlike the legacy key.
KvoJson pellarSongKeyArray(const QString& teamId, const QString& slot, double seasonEpoch) {
    return KvoJson::array(
        {kvoToUtf8(teamId.trimmed()), pellarSongEpochMillis(seasonEpoch), kvoToUtf8(slot.trimmed())});
}

QString pellarSongText(const KvoJson& map, const char* key) {
    return kvoReadText(kvoField(map, key));
}

} // namespace

QString pellarSongIdentityKey(const QString& teamId, const QString& slot, double seasonEpoch) {
    return QString::fromUtf8(kvoJsonCompact(pellarSongKeyArray(teamId, slot, seasonEpoch)));
}

QString pellarSongVersionKey(const QString& teamId, const QString& slot, const QString& contentHash,
                             double seasonEpoch) {
    KvoJson key = pellarSongKeyArray(teamId, slot, seasonEpoch);
    // Lower case makes the same digest written in capitals give the same key. Team "t1", slot
    // "cadenzo", epoch 2.5 and hash "AB" give ["t1",2500,"cadenzo","ab"].
    key.push_back(kvoToUtf8(contentHash.trimmed().toLower()));
    return QString::fromUtf8(kvoJsonCompact(key));
}

QString pellarSongLegacyKey(const QString& teamId, const QString& slot) {
    return teamId + QLatin1Char(':') + slot;
}

QString pellarLegacySongHash(const QString& peerServerId, const QString& legacyKey, double modifiedAt,
                             std::int64_t size) {
    // The number kinds and the order affect the canonical text and so the hash. JSON has no number
    // for NaN or infinity, hence 0.0 in their place.
    const KvoJson value = KvoJson::array({"legacy", kvoToUtf8(peerServerId), kvoToUtf8(legacyKey),
                                          std::isfinite(modifiedAt) ? modifiedAt : 0.0, size});
    const QByteArray text = kvoCanonicalJson(value).value_or(QByteArray());
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

bool pellarLegacySongDecisionMatches(const QString& entry, const QString& peerServerId, std::int64_t size,
                                     const QString& legacyKey, double modifiedAt) {
    const QString text = entry.trimmed();
    const QString peerPrefix = peerServerId + QLatin1Char(':');
    const QString withMapEntry = peerPrefix + QStringLiteral("MapEntry(") + legacyKey + QLatin1Char(':');
    // The closing colon keeps a key from matching a longer one that merely begins with it.
    const QString plain = peerPrefix + legacyKey + QLatin1Char(':');
    if (!text.startsWith(withMapEntry) && !text.startsWith(plain)) {
        return false;
    }
    // Anchored at the end, so time and size are the last two parts however many colons come
    // before: "p1:t1:cadenzo:12.5:900" gives 12.5 and 900.
    static const QRegularExpression tail(QStringLiteral(R"(:(-?[0-9]+(?:\.[0-9]+)?):([0-9]+)$)"));
    const QRegularExpressionMatch match = tail.match(text);
    if (!match.hasMatch()) {
        return false;
    }
    const std::optional<double> time = kvoParseReal(kvoToUtf8(match.captured(1)));
    const std::optional<std::int64_t> bytes = kvoParseInteger(kvoToUtf8(match.captured(2)));
    // The stored time has been through decimal text, so it is compared with a tolerance: 12.5
    // matches 12.5004 but not 12.502.
    return time && bytes && std::abs(*time - modifiedAt) <= 0.001 && *bytes == size;
}

std::optional<QString> kvoPellarSongSlotTrack(const KvoTeam& team, const QString& slot) {
    if (slot == QLatin1String(kvoPellarMainSlot)) {
        return team.track();
    }
    if (slot == QLatin1String(kvoPellarCadenzoSlot)) {
        return team.czTrack();
    }
    if (slot.startsWith(QLatin1String(kvoPellarProgramSlotPrefix))) {
        // sizeof counts the terminating zero, so 9 - 1 = 8 characters are cut and "program:p2"
        // leaves "p2". The "extra:" branch works the same way.
        const QString id = slot.mid(int(sizeof(kvoPellarProgramSlotPrefix)) - 1);
        for (const KvoMainProgram& program : team.resolvedMainPrograms()) {
            if (program.id() == id) {
                return program.track();
            }
        }
        return std::nullopt;
    }
    if (slot.startsWith(QLatin1String(kvoPellarExtraSlotPrefix))) {
        const QString id = slot.mid(int(sizeof(kvoPellarExtraSlotPrefix)) - 1);
        for (const KvoExtraTrack& extra : team.extraTracks()) {
            if (extra.id() == id) {
                return extra.track();
            }
        }
    }
    return std::nullopt;
}

KvoJson KvoPellarSongSource::toJson() const {
    return KvoJson{{"serverId", kvoToUtf8(serverId)},
                   {"address", kvoToUtf8(address)},
                   {"sourceName", kvoToUtf8(sourceName)},
                   {"revision", kvoToUtf8(revision)},
                   {"modifiedAt", modifiedAt},
                   {"size", size}};
}

KvoJson KvoPellarSongDecision::toJson() const {
    return KvoJson{{"action", kvoToUtf8(action)},
                   {"decidedAt", kvoToUtf8(decidedAt)},
                   {"identityKey", kvoToUtf8(identityKey)},
                   {"contentHash", kvoToUtf8(contentHash)}};
}

KvoPellarSongDecision KvoPellarSongDecision::fromJson(const KvoJson& map) {
    const auto textOf = [&](const char* key) {
        // The kind is checked first because get would throw on a non-string; a number under one of
        // these keys therefore reads as empty, not as its digits.
        const KvoJson& value = kvoField(map, key);
        return value.is_string() ? kvoFromUtf8(value.get<std::string>()) : QString();
    };
    return {textOf("action"), textOf("decidedAt"), textOf("identityKey"), textOf("contentHash")};
}

KvoJson KvoPellarHashCacheEntry::toJson() const {
    return KvoJson{{"size", size}, {"modifiedMicros", modifiedMicros}, {"hash", kvoToUtf8(hash)}};
}

std::optional<KvoPellarHashCacheEntry> KvoPellarHashCacheEntry::fromJson(const KvoJson& map) {
    const KvoJson& size = kvoField(map, "size");
    const KvoJson& micros = kvoField(map, "modifiedMicros");
    const KvoJson& hash = kvoField(map, "hash");
    // All three kinds are checked before any value is read, so a damaged entry gives none instead
    // of an exception. A size written as 12.0 is a real in JSON and is refused too.
    if (!size.is_number_integer() || !micros.is_number_integer() || !hash.is_string()) {
        return std::nullopt;
    }
    return KvoPellarHashCacheEntry{size.get<std::int64_t>(), micros.get<std::int64_t>(),
                                   kvoFromUtf8(hash.get<std::string>())};
}

std::optional<double> kvoPellarSongNumber(const KvoJson& map, const char* key) {
    return kvoReadDouble(kvoField(map, key));
}

KvoOrderedMap<KvoJson> kvoPellarSongMap(const KvoJson& value) {
    KvoOrderedMap<KvoJson> map;
    if (!value.is_array()) {
        return map;
    }
    for (const KvoJson& element : value) {
        if (!element.is_object()) {
            continue;
        }
        const QString teamId = pellarSongText(element, "teamId");
        const QString slot = pellarSongText(element, "slot");
        // Without both parts, elements of different teams could share a key such as ":cadenzo" and
        // replace each other.
        if (teamId.isEmpty() || slot.isEmpty()) {
            continue;
        }
        map.insertOrAssign(pellarSongLegacyKey(teamId, slot), element);
    }
    return map;
}

std::vector<KvoJson> kvoPellarOfferSources(const KvoJson& offer) {
    std::vector<KvoJson> sources;
    const KvoJson& list = kvoField(offer, "sources");
    // A list that is present settles the answer, even when it is empty or holds no maps; the
    // single peer fields are read only when there is none.
    if (list.is_array()) {
        for (const KvoJson& element : list) {
            if (element.is_object()) {
                sources.push_back(element);
            }
        }
        return sources;
    }
    const QString serverId = pellarSongText(offer, "peerServerId").trimmed();
    const QString address = pellarSongText(offer, "peerAddress").trimmed();
    // Either value is enough for a source, but a source name alone is not. The source built below
    // has no revision, time or size.
    if (serverId.isEmpty() && address.isEmpty()) {
        return sources;
    }
    sources.push_back(KvoJson{{"serverId", kvoToUtf8(serverId)},
                              {"address", kvoToUtf8(address)},
                              {"sourceName", kvoToUtf8(pellarSongText(offer, "sourceName"))}});
    return sources;
}

QString kvoPellarOfferIdentityKey(const KvoJson& offer) {
    // A stored key is returned without comparing it with the offer's other fields, which matter
    // only when it is blank.
    const QString stored = pellarSongText(offer, "identityKey").trimmed();
    if (!stored.isEmpty()) {
        return stored;
    }
    return pellarSongIdentityKey(pellarSongText(offer, "teamId"), pellarSongText(offer, "slot"),
                                 kvoPellarSongNumber(offer, "seasonEpoch").value_or(0.0));
}

// Unlike the identity key, nothing is rebuilt from the offer's other fields when the text is
// missing.
QString kvoPellarOfferVersionKey(const KvoJson& offer) {
    return pellarSongText(offer, "versionKey").trimmed();
}
