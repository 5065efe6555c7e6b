#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>

#include <list>

class QObject;

// How many connections the host server keeps open at once.
struct KvoHttpConnectionCaps {
    int total = 0;      // all connections together
    int perAddress = 0; // from one peer address
};

// The caps for a descriptor limit (the process's RLIMIT_NOFILE soft limit; 0 when unknown or
// unlimited): a quarter of the limit, at least 64 descriptors, stays free for everything else the
// program opens (files, its own requests to itself, the answer to a refused connection); at most
// 16384 connections in all, 32 from one address.
KvoHttpConnectionCaps kvoHttpConnectionCapsFor(quint64 descriptorLimit);
// The caps for this process's descriptor limit.
KvoHttpConnectionCaps kvoHttpConnectionCapsOfProcess();

// The open connections of the server with their peer addresses, and among them the idle ones
// (waiting for a request, nothing of it received yet) in the order they became idle. Every
// operation takes constant time on average, so thousands of connections come and go without a
// walk over the others.
class KvoHttpConnectionTable {
public:
    enum class Admission {
        Admit,              // there is room
        EvictIdle,          // the table is full; the longest idle connection must make room first
        EvictIdleOfAddress, // the peer address has its share; its longest idle one makes room
        AddressFull,        // refused: the peer address has its share, none of it idle
        TableFull,          // refused: full, and nothing is idle
    };

    explicit KvoHttpConnectionTable(KvoHttpConnectionCaps caps) : m_caps(caps) {}

    void setCaps(KvoHttpConnectionCaps caps) { m_caps = caps; }

    // What a new connection from peer gets now.
    Admission admission(const QHostAddress& peer) const;
    // The connection that has been idle longest; null when none is.
    QObject* longestIdle() const;
    // The connection from peer's address that has been idle longest; null when none is.
    QObject* longestIdleOf(const QHostAddress& peer) const;

    // Adds a new connection as idle (it has sent nothing yet). Adding one twice does nothing.
    void add(QObject* connection, const QHostAddress& peer);
    // Takes a connection out; one that is not in the table is ignored.
    void remove(QObject* connection);
    // Marks a connection idle (it moves to the end of the idle order) or busy.
    void setIdle(QObject* connection, bool idle);

    int size() const { return static_cast<int>(m_entries.size()); }
    int countFor(const QHostAddress& peer) const;
    QList<QObject*> connections() const { return m_entries.keys(); }

private:
    struct Entry {
        QHostAddress peer;
        bool idle = false;
        std::list<QObject*>::iterator idleAt;
        std::list<QObject*>::iterator idleOfAddressAt;
    };

    void markIdle(QObject* connection, Entry& entry);
    void unmarkIdle(Entry& entry);

    KvoHttpConnectionCaps m_caps;
    QHash<QObject*, Entry> m_entries;
    QHash<QHostAddress, int> m_perAddress;
    std::list<QObject*> m_idle;                               // longest idle first
    QHash<QHostAddress, std::list<QObject*>> m_idleByAddress; // the same, per peer address
};
