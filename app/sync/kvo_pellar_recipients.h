#pragma once

#include "util/kvo_json.h"
#include "util/kvo_ordered_map.h"
#include "util/kvo_ordered_set.h"

#include <QString>
#include <QStringList>

// What the recipient rules of an outbox event know about the peers: the own server id, the
// connected peer base addresses and the server id -> base address map (a server id is "known"
// when it is a key there).
struct KvoPellarPeerView {
    const QString& ownServerId;
    const KvoOrderedSet& peers;
    const KvoOrderedMap<QString>& addressByServerId;
};

// The first server id (in insertion order) mapped to the address, else "".
QString kvoPellarServerIdForAddress(const KvoOrderedMap<QString>& addressByServerId, const QString& address);

// The recipients of a new event: every known server id that is not empty and not the own one,
// and every connected address that no server id maps to; both sorted ascending.
struct KvoPellarRecipients {
    QStringList targets;
    QStringList unresolved;
};
KvoPellarRecipients kvoPellarRecipientsNow(const KvoPellarPeerView& peers);

// Every target id is among the acked ids (true for no targets).
bool pellarDeliveryComplete(const QStringList& ackedIds, const QStringList& targetIds);

// Brings an outbox record to the current recipient form, in place: a record without a target list
// takes its targets from a legacy "ackedPeers" list of addresses (or from the peers now known when
// that list is empty), and those addresses' known server ids count as acknowledgements.
void kvoMigratePellarEventRecipients(KvoJson& event, const KvoPellarPeerView& peers);

// Whether the event still has to go to the address; an address among the unresolved ones whose
// server id is now known moves into the targets (both lists rewritten, the unresolved one even
// when it becomes empty).
bool kvoPellarEventPendingForAddress(KvoJson& event, const QString& address, const KvoPellarPeerView& peers);

// No unresolved address is left and every target has acknowledged.
bool kvoPellarEventFullyAcknowledged(KvoJson& event, const KvoPellarPeerView& peers);

// Adds the server id to the event's acknowledgements (no duplicates, sorted).
void kvoAddPellarAcknowledgement(KvoJson& event, const QString& serverId);

// The texts of a JSON list (non-texts in their text form); empty when the value is no list.
QStringList kvoPellarTextList(const KvoJson& value);
// A sorted JSON list of the texts.
KvoJson kvoPellarSortedList(QStringList texts);
