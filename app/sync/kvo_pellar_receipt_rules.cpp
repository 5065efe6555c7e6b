/*
 * Judges a received batch from its sender's identity, the plausibility of its time markers and the
 * form of its event ids. The sender check reduces base addresses to their hosts and compares these
 * with the connection's IP. The marker check stops at the first refusal and returns that marker's
 * name. The functions read only their arguments and change none of them.
 */
#include "kvo_pellar_receipt_rules.h"

#include "kvo_pellar_peer_base.h"
#include "model/kvo_model_readers.h"
#include "util/kvo_lenient.h"

#include <QHostAddress>

#include <algorithm>

namespace {

// Whether any id is mapped to the address.
bool pellarAddressHasId(const KvoOrderedMap<QString>& addressById, const QString& address) {
    const auto& entries = addressById.entries();
    return std::any_of(entries.begin(), entries.end(),
                       [&](const auto& entry) { return entry.second == address; });
}

// Present and not a finite number, or too far ahead.
bool pellarMarkerRefused(const KvoJson& value, double nowSeconds) {
    // Null counts as not sent, so a payload may leave out any marker without being refused.
    if (value.is_null()) {
        return false;
    }
    const std::optional<double> marker = kvoReadMarkerValue(value);
    return !marker || kvoMarkerBeyondLead(*marker, nowSeconds);
}

// The cut's own time lies beyond the lead limit.
bool pellarCutTimeRefused(const KvoJson& cut, double nowSeconds) {
    const std::optional<double> at = kvoReadSeconds(kvoField(cut, "modifiedAt"));
    return at && kvoMarkerBeyondLead(*at, nowSeconds);
}

} // namespace

bool kvoPellarAddressOnIp(const QString& baseAddress, const QString& ip) {
    const QHostAddress host(kvoPellarPeerHost(baseAddress));
    const QHostAddress sender(ip);
    return !host.isNull() && !sender.isNull() && host.isEqual(sender, QHostAddress::TolerantConversion);
}

KvoPellarSenderVerdict kvoPellarSenderVerdict(const QString& sourceServerId,
                                              const std::optional<QString>& peerIp,
                                              const QString& ownServerId, const KvoOrderedSet& peers,
                                              const KvoOrderedMap<QString>& addressById,
                                              const KvoOrderedSet& autoConnectIds) {
    const QString id = sourceServerId.trimmed();
    if (id.isEmpty() || id == ownServerId.trimmed() || !peerIp || QHostAddress(*peerIp).isNull()) {
        return KvoPellarSenderVerdict::unknown;
    }
    // A mapped id is judged by its own address alone. Another connected address on the sender's IP
    // does not make it a peer.
    if (const QString* address = addressById.find(id)) {
        if (peers.contains(*address) && kvoPellarAddressOnIp(*address, *peerIp)) {
            return KvoPellarSenderVerdict::peer;
        }
    } else {
        for (const QString& address : peers.values()) {
            if (kvoPellarAddressOnIp(address, *peerIp) && !pellarAddressHasId(addressById, address)) {
                return KvoPellarSenderVerdict::peer;
            }
        }
    }
    return autoConnectIds.contains(id) ? KvoPellarSenderVerdict::verify : KvoPellarSenderVerdict::unknown;
}

std::optional<QString> kvoPellarMarkerRefusal(const KvoJson& payload, double nowSeconds) {
    if (pellarMarkerRefused(kvoField(payload, "seasonEpoch"), nowSeconds)) {
        return QStringLiteral("seasonEpoch");
    }
    for (const char* key : {"fieldModified", "volMainModified", "volCzModified"}) {
        if (pellarMarkerRefused(kvoField(payload, key), nowSeconds)) {
            return QString::fromLatin1(key);
        }
    }
    // Only the first of these that is present counts: with an acceptable teamModified, a _ts far
    // ahead is not looked at.
    for (const char* key : {"teamModified", "modified", "_modified", "_ts"}) {
        const KvoJson& value = kvoField(payload, key);
        if (!value.is_null()) {
            if (pellarMarkerRefused(value, nowSeconds)) {
                return QString::fromLatin1(key);
            }
            break;
        }
    }
    if (pellarCutTimeRefused(kvoField(payload, "cut"), nowSeconds)) {
        return QStringLiteral("cut.modifiedAt");
    }
    if (const KvoJson& cuts = kvoField(payload, "segments"); cuts.is_array()) {
        for (const KvoJson& cut : cuts) {
            if (pellarCutTimeRefused(cut, nowSeconds)) {
                return QStringLiteral("segments.modifiedAt");
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> kvoPellarReceivedEventId(const KvoJson& id) {
    if (!id.is_string() && !id.is_number()) {
        return std::nullopt;
    }
    const QString text = kvoReadText(id);
    // The limit applies to the converted text, so numeric ids are measured too; 128 units pass,
    // 129 do not.
    if (text.isEmpty() || text.size() > kvoPellarEventIdMaxLength) {
        return std::nullopt;
    }
    return text;
}
