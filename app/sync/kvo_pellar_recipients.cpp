/*
 * Keeps the delivery state of an event inside its JSON: the server ids it is meant for, the
 * addresses whose id is not yet known, and the ids that have acknowledged it. Events carrying the
 * older address-based ackedPeers are converted to this form. Both delivery queries run that
 * conversion first, so asking about an event can modify it. An unresolved address becomes a target
 * id when its delivery is queried after the id has been mapped.
 */
#include "kvo_pellar_recipients.h"

#include "util/kvo_lenient.h"

#include <algorithm>

// The map is keyed by id, so this scans its values and returns the first match. An empty result
// means that the address has no id.
QString kvoPellarServerIdForAddress(const KvoOrderedMap<QString>& addressByServerId, const QString& address) {
    for (const auto& [serverId, mapped] : addressByServerId.entries()) {
        if (mapped == address) {
            return serverId;
        }
    }
    return {};
}

namespace {

bool addressResolved(const KvoOrderedMap<QString>& addressByServerId, const QString& address) {
    return std::any_of(addressByServerId.entries().begin(), addressByServerId.entries().end(),
                       [&](const auto& entry) { return entry.second == address; });
}

// Sorting first is harmless to the result: removeDuplicates keeps the first of equal texts, so the
// order stays.
QStringList sortedUnique(QStringList texts) {
    texts.sort();
    texts.removeDuplicates();
    return texts;
}

} // namespace

// A missing field and an empty list both give an empty result; a caller that must tell them apart
// has to test the JSON itself.
QStringList kvoPellarTextList(const KvoJson& value) {
    QStringList texts;
    if (value.is_array()) {
        for (const KvoJson& entry : value) {
            texts.append(kvoReadText(entry));
        }
    }
    return texts;
}

// Sorted output makes the stored list independent of the order in which ids arrived. Duplicates
// are kept here.
KvoJson kvoPellarSortedList(QStringList texts) {
    texts.sort();
    KvoJson list = KvoJson::array();
    for (const QString& text : texts) {
        list.push_back(kvoToUtf8(text));
    }
    return list;
}

KvoPellarRecipients kvoPellarRecipientsNow(const KvoPellarPeerView& peers) {
    KvoPellarRecipients recipients;
    // Every mapped server except this one is a target, even when its address is not among the
    // connected peers.
    for (const auto& [serverId, address] : peers.addressByServerId.entries()) {
        if (!serverId.isEmpty() && serverId != peers.ownServerId) {
            recipients.targets.append(serverId);
        }
    }
    for (const QString& address : peers.peers.values()) {
        if (!addressResolved(peers.addressByServerId, address)) {
            recipients.unresolved.append(address);
        }
    }
    recipients.targets.sort();
    recipients.unresolved.sort();
    return recipients;
}

// With no targets this is true, so an event meant for nobody counts as delivered.
bool pellarDeliveryComplete(const QStringList& ackedIds, const QStringList& targetIds) {
    return std::all_of(targetIds.begin(), targetIds.end(),
                       [&](const QString& target) { return ackedIds.contains(target); });
}

void kvoMigratePellarEventRecipients(KvoJson& event, const KvoPellarPeerView& peers) {
    if (!event.is_object()) {
        return;
    }
    const QStringList legacyAcked = kvoPellarTextList(kvoField(event, "ackedPeers"));
    // An existing list is kept, even an empty one. Recipients are therefore fixed at the first
    // migration, and servers mapped later are not added to older events.
    if (!kvoField(event, "targetServerIds").is_array()) {
        KvoPellarRecipients recipients;
        if (legacyAcked.isEmpty()) {
            recipients = kvoPellarRecipientsNow(peers);
        } else {
            // Older acknowledgements define the recipients here instead of the current peers. If
            // ackedPeers holds A, mapped to s1, and an unmapped B, the targets become [s1] and the
            // unresolved addresses [B].
            for (const QString& address : legacyAcked) {
                const QString serverId = kvoPellarServerIdForAddress(peers.addressByServerId, address);
                if (serverId.isEmpty()) {
                    recipients.unresolved.append(address);
                } else {
                    recipients.targets.append(serverId);
                }
            }
        }
        event["targetServerIds"] = kvoPellarSortedList(sortedUnique(recipients.targets));
        if (!recipients.unresolved.isEmpty()) {
            event["unresolvedTargetAddresses"] = kvoPellarSortedList(sortedUnique(recipients.unresolved));
        }
    }
    QStringList acked = kvoPellarTextList(kvoField(event, "ackedServerIds"));
    // Repeated on each call because ackedPeers stays in the event: an address that had no id last
    // time may have one now, and its acknowledgement then carries over.
    for (const QString& address : legacyAcked) {
        const QString serverId = kvoPellarServerIdForAddress(peers.addressByServerId, address);
        if (!serverId.isEmpty()) {
            acked.append(serverId);
        }
    }
    event["ackedServerIds"] = kvoPellarSortedList(sortedUnique(acked));
}

bool kvoPellarEventPendingForAddress(KvoJson& event, const QString& address, const KvoPellarPeerView& peers) {
    kvoMigratePellarEventRecipients(event, peers);
    if (!event.is_object()) {
        return false;
    }
    const QString serverId = kvoPellarServerIdForAddress(peers.addressByServerId, address);
    QStringList unresolved = kvoPellarTextList(kvoField(event, "unresolvedTargetAddresses"));
    // Without an id no acknowledgement can be matched, so the address stays pending for as long as
    // it is listed as unresolved.
    if (serverId.isEmpty()) {
        return unresolved.contains(address);
    }
    QStringList targets = kvoPellarTextList(kvoField(event, "targetServerIds"));
    // The address has gained an id since it was stored, so it moves to the targets. The local list
    // is extended as well, because the result below reads it.
    if (unresolved.contains(address)) {
        unresolved.removeAll(address);
        targets.append(serverId);
        event["targetServerIds"] = kvoPellarSortedList(sortedUnique(targets));
        event["unresolvedTargetAddresses"] = kvoPellarSortedList(unresolved);
    }
    return targets.contains(serverId) &&
           !kvoPellarTextList(kvoField(event, "ackedServerIds")).contains(serverId);
}

bool kvoPellarEventFullyAcknowledged(KvoJson& event, const KvoPellarPeerView& peers) {
    kvoMigratePellarEventRecipients(event, peers);
    // An unresolved address blocks completion even when all targets have acknowledged: targets
    // [s1], acknowledged [s1] and unresolved [B] give false.
    if (!kvoPellarTextList(kvoField(event, "unresolvedTargetAddresses")).isEmpty()) {
        return false;
    }
    return pellarDeliveryComplete(kvoPellarTextList(kvoField(event, "ackedServerIds")),
                                  kvoPellarTextList(kvoField(event, "targetServerIds")));
}

void kvoAddPellarAcknowledgement(KvoJson& event, const QString& serverId) {
    // Adding an id twice leaves one entry. An id outside the targets is stored too, but does not
    // affect completion, which only looks for the targets.
    QStringList acked = kvoPellarTextList(kvoField(event, "ackedServerIds"));
    acked.append(serverId);
    event["ackedServerIds"] = kvoPellarSortedList(sortedUnique(acked));
}
