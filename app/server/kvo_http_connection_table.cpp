/*
 * Works out how many connections a descriptor limit allows and keeps the records by which
 * connections are admitted, evicted and forgotten. An entry stores its own iterators into two
 * lists, the idle order of the whole table and that of its address, so it can leave both without a
 * search. Asking for admission changes nothing: the caller evicts, removes and adds. Counts and
 * lists are keyed by the same normalized address.
 */
#include "kvo_http_connection_table.h"

#include <sys/resource.h>

#include <algorithm>

namespace {

constexpr quint64 maxConnections = 16384;
constexpr quint64 minReservedDescriptors = 64;
constexpr int maxConnectionsPerAddress = 32;

// IPv4 peers that reach an IPv6 socket count as their IPv4 address; scope ids do not matter.
QHostAddress addressKey(const QHostAddress& peer) {
    bool isIpv4 = false;
    const quint32 ipv4 = peer.toIPv4Address(&isIpv4);
    if (isIpv4) {
        return QHostAddress(ipv4);
    }
    QHostAddress key = peer;
    key.setScopeId(QString());
    return key;
}

} // namespace

KvoHttpConnectionCaps kvoHttpConnectionCapsFor(quint64 descriptorLimit) {
    quint64 total = maxConnections;
    if (descriptorLimit > 0) {
        const quint64 reserved = std::max(minReservedDescriptors, descriptorLimit / 4);
        // With a limit of 1024, 256 stay reserved and 768 remain; with 100, the minimum of 64
        // leaves 36; at 64 or less a single connection is still allowed.
        total = descriptorLimit > reserved ? std::min(maxConnections, descriptorLimit - reserved) : 1;
    }
    KvoHttpConnectionCaps caps;
    caps.total = static_cast<int>(total);
    caps.perAddress = std::min(maxConnectionsPerAddress, caps.total);
    return caps;
}

KvoHttpConnectionCaps kvoHttpConnectionCapsOfProcess() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return kvoHttpConnectionCapsFor(0);
    }
    return kvoHttpConnectionCapsFor(static_cast<quint64>(limit.rlim_cur));
}

KvoHttpConnectionTable::Admission KvoHttpConnectionTable::admission(const QHostAddress& peer) const {
    // The address's share is tested before the total, so an address at its cap gives up its own
    // idle connection even when the table is full too.
    if (countFor(peer) >= m_caps.perAddress) {
        return longestIdleOf(peer) ? Admission::EvictIdleOfAddress : Admission::AddressFull;
    }
    if (size() < m_caps.total) {
        return Admission::Admit;
    }
    return m_idle.empty() ? Admission::TableFull : Admission::EvictIdle;
}

QObject* KvoHttpConnectionTable::longestIdle() const {
    return m_idle.empty() ? nullptr : m_idle.front();
}

QObject* KvoHttpConnectionTable::longestIdleOf(const QHostAddress& peer) const {
    const auto it = m_idleByAddress.constFind(addressKey(peer));
    return it == m_idleByAddress.constEnd() || it->empty() ? nullptr : it->front();
}

void KvoHttpConnectionTable::markIdle(QObject* connection, Entry& entry) {
    entry.idle = true;
    entry.idleAt = m_idle.insert(m_idle.end(), connection);
    std::list<QObject*>& ofAddress = m_idleByAddress[entry.peer];
    entry.idleOfAddressAt = ofAddress.insert(ofAddress.end(), connection);
}

void KvoHttpConnectionTable::unmarkIdle(Entry& entry) {
    if (!entry.idle) {
        return;
    }
    entry.idle = false;
    // Erasing a list node leaves the iterators stored in other entries valid.
    m_idle.erase(entry.idleAt);
    const auto ofAddress = m_idleByAddress.find(entry.peer);
    ofAddress->erase(entry.idleOfAddressAt);
    // Dropping the empty list keeps the hash from growing with each address once seen.
    if (ofAddress->empty()) {
        m_idleByAddress.erase(ofAddress);
    }
}

void KvoHttpConnectionTable::add(QObject* connection, const QHostAddress& peer) {
    if (m_entries.contains(connection)) {
        return;
    }
    Entry entry;
    entry.peer = addressKey(peer);
    ++m_perAddress[entry.peer];
    // The iterators must be written to the stored copy of the entry, not to the local one.
    markIdle(connection, m_entries.insert(connection, entry).value());
}

void KvoHttpConnectionTable::remove(QObject* connection) {
    const auto it = m_entries.find(connection);
    if (it == m_entries.end()) {
        return;
    }
    // Must precede erasing the entry, which holds the iterators needed here.
    unmarkIdle(it.value());
    const auto count = m_perAddress.find(it->peer);
    if (count != m_perAddress.end() && --count.value() <= 0) {
        m_perAddress.erase(count);
    }
    m_entries.erase(it);
}

void KvoHttpConnectionTable::setIdle(QObject* connection, bool idle) {
    const auto it = m_entries.find(connection);
    if (it == m_entries.end()) {
        return;
    }
    // Unmarking first keeps a connection from being listed twice when it is already idle.
    unmarkIdle(it.value());
    if (idle) {
        markIdle(connection, it.value());
    }
}

int KvoHttpConnectionTable::countFor(const QHostAddress& peer) const {
    return m_perAddress.value(addressKey(peer), 0);
}
