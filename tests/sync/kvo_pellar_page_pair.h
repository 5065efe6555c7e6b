#pragma once

// Two host pages on fake clocks, each with its server on 127.0.0.1 and the other as its peer.
#include "kvo_pellar_test_support.h"
#include "kvo_task_wait.h"
#include "kvo_test_page.h"

#include "server/kvo_host_server.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_sync.h"
#include "util/kvo_network_env.h"

#include <QHostAddress>
#include <QTcpServer>

#include <cstdint>

inline quint16 kvoPellarPairFreePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// One host: its page with the given teams, the first current, and its server running.
struct KvoPellarPairSide {
    KvoPellarPairSide(const char* serverId, std::int64_t wallMicros, const KvoTeamList& teams) {
        t.clock.setWallMicros(wallMicros);
        t.page->_mounted = true;
        t.page->_pellar->_pellarServerId = QString::fromLatin1(serverId);
        t.page->teamLibrary().setTeams(teams);
        t.page->teamLibrary().setCurrentId(teams.first().id());
        const KvoScopedEnv portVariable("KVO_SERVER_PORT", QString::number(kvoPellarPairFreePort()));
        kvoWait(t.page->hostServer()._startServer());
        EXPECT_TRUE(t.page->_serverRuns()) << serverId;
    }
    ~KvoPellarPairSide() { kvoWait(t.page->hostServer()._stopServer()); }

    QString address() const {
        return QStringLiteral("http://127.0.0.1:") +
               QString::number(t.page->hostServer()._serverPortNumber());
    }
    KvoPellarSync& pellar() const { return *t.page->_pellar; }
    void knows(const KvoPellarPairSide& other) {
        pellar()._pellarPeers.insert(other.address());
        pellar()._pellarPeerAddressByServerId.insertOrAssign(other.pellar()._pellarServerId, other.address());
    }
    KvoTeam team(qsizetype index = 0) const { return t.page->teamLibrary().teams().at(index); }

    KvoTestPage t;
};

// Two hosts that know each other, their clocks a second apart.
struct KvoPellarPagePair {
    static constexpr std::int64_t aWallMicros = 1'765'000'000'000'000;
    explicit KvoPellarPagePair(const KvoTeamList& teams)
        : a{"kvo-host-a", aWallMicros, teams}, b{"kvo-host-b", aWallMicros - 1'000'000, teams} {
        a.knows(b);
        b.knows(a);
    }
    // Both clocks move on by the same time.
    void advance(std::int64_t ms) {
        a.t.clock.advance(ms);
        b.t.clock.advance(ms);
    }
    // Both send what they queued (past the send debounce) and wait until their sends have ended
    // with nothing left to send that the other side takes.
    bool exchange() {
        advance(1000);
        return kvoPellarDrain([&]() {
            return !a.pellar()._pellarSending && !b.pellar()._pellarSending &&
                   a.pellar()._pellarOutbox.empty() && b.pellar()._pellarOutbox.empty();
        });
    }

    KvoPellarPairSide a;
    KvoPellarPairSide b;
};
