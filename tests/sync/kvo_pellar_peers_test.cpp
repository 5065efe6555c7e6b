// The peer address field, the team selection and the state fetch of a peer.
#include "kvo_pellar_test_support.h"

#include "kvo_task_wait.h"
#include "sync/kvo_pellar_answer.h"

#include <QFile>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// The submissions build on each other: two valid addresses, then an invalid one, then a blank one.
// Changing the order changes what the later checks find.
TEST(PellarPeers, AddressFieldAddsClearsAndRefusesInvalidText) {
    KvoPellarFixture f;
    // One waiting event, so that the blank submission at the end can show that it drops the
    // connections but not the events still to be sent.
    f.sync._pellarOutbox = {KvoJson::object({{"id", "e1"}})};
    f.preferences.setStringList(QStringLiteral("kvo_pellar_auto_connect_server_ids_v1"),
                                {QStringLiteral("kvo-b")});
    // The remembered server is placed in memory as well as in the preferences, because the blank
    // submission has to clear both places.
    f.sync._pellarAutoConnectServerIds.insert(QStringLiteral("kvo-b"));

    kvoWait(f.sync._setPellarPeerAddress(QStringLiteral("127.0.0.2")));
    kvoWait(f.sync._setPellarPeerAddress(QStringLiteral(" http://127.0.0.3:9000/remote ")));
    EXPECT_EQ(f.sync._pellarPeers.values(), QStringList({"http://127.0.0.2:8000", "http://127.0.0.3:9000"}))
        << "earlier addresses stay";
    EXPECT_EQ(f.sync._pellarPeerAddress, QStringLiteral("http://127.0.0.3:9000"));
    // "Bereit" on submission, then the manual run with the new address finds nobody there.
    EXPECT_EQ(f.sync._pellarStatus, QStringLiteral("Nicht erreichbar"));

    // These three entries make sure the maps hold something; otherwise the isEmpty checks after
    // the blank submission could pass without anything having been cleared.
    f.sync._pellarPeerAddressByServerId.insertOrAssign(QStringLiteral("kvo-b"),
                                                       QStringLiteral("http://127.0.0.2:8000"));
    f.sync._pellarFailureCounts.insertOrAssign(QStringLiteral("http://127.0.0.2:8000"), 2);
    f.sync._pellarNextRetryAt.insertOrAssign(QStringLiteral("http://127.0.0.2:8000"), f.clock.nowMicros());
    const int rebuilds = f.host.rebuilds;
    // A scheme without a host is refused. The user sees the new status through a single rebuild,
    // while the peer list and the primary address stay as they were.
    kvoWait(f.sync._setPellarPeerAddress(QStringLiteral("http://")));
    EXPECT_EQ(f.sync._pellarStatus, QStringLiteral("Adresse ungültig"));
    EXPECT_EQ(f.host.rebuilds, rebuilds + 1);
    EXPECT_EQ(f.sync._pellarPeers.size(), 2) << "nothing else changes";
    EXPECT_EQ(f.sync._pellarPeerAddress, QStringLiteral("http://127.0.0.3:9000"));

    // Blank text is not an invalid address but the request to forget the peers, so it ends in
    // "Nicht verbunden".
    kvoWait(f.sync._setPellarPeerAddress(QStringLiteral("  ")));
    EXPECT_TRUE(f.sync._pellarPeers.isEmpty());
    EXPECT_TRUE(f.sync._pellarPeerAddressByServerId.isEmpty());
    EXPECT_TRUE(f.sync._pellarFailureCounts.isEmpty());
    EXPECT_TRUE(f.sync._pellarNextRetryAt.isEmpty());
    EXPECT_TRUE(f.sync._pellarAutoConnectServerIds.isEmpty());
    // The key is removed from the preferences, not kept with an empty list.
    EXPECT_FALSE(f.preferences.contains(QStringLiteral("kvo_pellar_auto_connect_server_ids_v1")));
    EXPECT_EQ(f.sync._pellarPeerAddress, QString());
    EXPECT_EQ(f.sync._pellarStatus, QStringLiteral("Nicht verbunden"));
    EXPECT_EQ(f.sync._pellarOutbox.size(), 1u) << "the outbox stays";
}

TEST(PellarPeers, TeamSelectionIsStoredSortedWithItsNotice) {
    KvoPellarFixture f;
    // Ids are trimmed, empty ones dropped and the rest sorted, so "b", " a " and a null text
    // become "a", "b" in the preferences and in memory.
    kvoWait(f.sync._setPellarSelectedTeamIds({QStringLiteral("b"), QStringLiteral(" a "), QString()}));
    EXPECT_EQ(f.preferences.getStringList(QStringLiteral("kvo_remote_standalone_team_ids")),
              QStringList({"a", "b"}));
    EXPECT_EQ(f.sync._pellarSelectedTeamIds.values(), QStringList({"a", "b"}));
    EXPECT_EQ(f.sync._loadPellarSelectedTeamIds(), QStringList({"a", "b"}));
    // A lone blank id leaves an empty selection, which is stored as such and has its own notice.
    kvoWait(f.sync._setPellarSelectedTeamIds({QStringLiteral(" ")}));
    EXPECT_EQ(f.host.notices,
              QStringList({"Pellar-Team-Auswahl gespeichert.", "Pellar-Team-Auswahl geleert."}));
    f.host.mounted = false;
    kvoWait(f.sync._setPellarSelectedTeamIds({QStringLiteral("c")}));
    EXPECT_EQ(f.host.notices.size(), 2) << "no notice off screen";
    // The selection is taken over without a mounted page too; just the notice is left out.
    EXPECT_EQ(f.sync._pellarSelectedTeamIds.values(), QStringList({"c"}));

    // Reading a peer's state is lenient: " x " is trimmed, the empty text dropped and the number 3
    // turned into "3". The order is the sender's, since sorting would put "3" first.
    EXPECT_EQ(KvoPellarSync::_pellarSelectedTeamIdsFromState(
                  KvoJson::object({{"pellarSelectedTeamIds", {" x ", "", 3}}})),
              QStringList({"x", "3"}));
    // A plain text in place of the array counts as no selection, not as a list of one id.
    EXPECT_TRUE(
        KvoPellarSync::_pellarSelectedTeamIdsFromState(KvoJson::object({{"pellarSelectedTeamIds", "x"}}))
            .isEmpty());
    EXPECT_TRUE(KvoPellarSync::_pellarStateIsMobile(KvoJson::object({{"hostPlatform", "AnDroid"}})));
    EXPECT_TRUE(KvoPellarSync::_pellarStateIsMobile(KvoJson::object({{"hostPlatform", "ios"}})));
    EXPECT_FALSE(KvoPellarSync::_pellarStateIsMobile(KvoJson::object({{"hostPlatform", "windows"}})));
    EXPECT_FALSE(KvoPellarSync::_pellarStateIsMobile(KvoJson::object()));
}

// A peer's state route answering as told.
class StatePeer final : public KvoHttpHandler {
public:
    explicit StatePeer(KvoClock& clock) : m_server(*this, clock) {
        // Port 0 lets the system choose a free port, so the base address can be built only once
        // the server has started.
        EXPECT_TRUE(m_server.start(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        base = QUrl(QStringLiteral("http://127.0.0.2:%1").arg(m_server.serverPort()));
    }
    QUrl base;
    QByteArray target;
    KvoHttpServerResponse answer;
    KvoHttpBodyPlan planBody(const KvoHttpServerRequest&) const override { return {}; }
    QCoro::Task<KvoHttpServerResponse> handle(KvoHttpServerRequest request) override {
        // The target is kept for the test to inspect. The answer is copied out, so a test can
        // assign another one between two fetches.
        target = request.target;
        co_return answer;
    }

private:
    // Declared last, so it is destroyed first, while the answer and target its handler uses still
    // exist.
    KvoHttpServer m_server;
};

// Turns a failed fetch into its message. An empty result means that the fetch succeeded.
QString fetchFailure(KvoPellarFixture& f, StatePeer& peer) {
    try {
        kvoWait(f.sync._fetchPellarPeerState(peer.base));
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

TEST(PellarPeers, StateFetchReadsAnObjectAndFailsOtherwise) {
    KvoPellarFixture f;
    StatePeer peer(f.clock);
    peer.answer =
        KvoHttpServerResponse::json(KvoJson::object({{"pellarServerId", "kvo-b"}, {"hostName", "B"}}));
    const KvoJson state = kvoWait(f.sync._fetchPellarPeerState(peer.base));
    EXPECT_EQ(state["pellarServerId"], "kvo-b");
    EXPECT_EQ(peer.target, "/api/state?pellar=1");

    // Valid JSON is not enough: an array is refused with a fixed message, and an HTTP error
    // carries its code and body text.
    peer.answer = KvoHttpServerResponse::json(KvoJson::array({1}));
    EXPECT_EQ(fetchFailure(f, peer), QStringLiteral("Ungueltige Pellar Antwort"));
    peer.answer = KvoHttpServerResponse::text(404, QStringLiteral("fehlt"));
    EXPECT_EQ(fetchFailure(f, peer), QStringLiteral("HTTP 404: fehlt"));
    // For JSON that breaks off, the test asks just for some message, so the parser's wording may
    // change.
    peer.answer = KvoHttpServerResponse::jsonText("{\"a\":");
    EXPECT_FALSE(fetchFailure(f, peer).isEmpty());
}

TEST(PellarPeers, StateFetchReadsAtMostSixtyFourMebibytes) {
    KvoPellarFixture f;
    StatePeer peer(f.clock);
    // A valid state document one byte above the limit: read whole it would be accepted.
    auto file = std::make_shared<QFile>(f.dir.path() + QStringLiteral("/big.json"));
    ASSERT_TRUE(file->open(QIODevice::ReadWrite));
    const QByteArray head = R"({"pellarServerId":"kvo-b","pad":")";
    const QByteArray tail = R"("})";
    // The padding is what the limit plus one byte leaves after head and tail. Writing it in pieces
    // of 1 MiB avoids one huge buffer, and the minimum below keeps the last piece from
    // overshooting.
    qint64 padding = kvoPellarStateMaxBodyBytes + 1 - head.size() - tail.size();
    file->write(head);
    const QByteArray chunk(1024 * 1024, 'x');
    while (padding > 0) {
        padding -= file->write(chunk.constData(), std::min<qint64>(padding, chunk.size()));
    }
    file->write(tail);
    ASSERT_EQ(file->size(), kvoPellarStateMaxBodyBytes + 1);
    // After writing, the position is at the end of the file; it has to go back to the start before
    // the file serves as the body.
    file->seek(0);
    peer.answer.stream = file;
    peer.answer.streamLength = kvoPellarStateMaxBodyBytes + 1;
    peer.answer.setHeader("content-type", "application/json");
    EXPECT_FALSE(fetchFailure(f, peer).isEmpty()) << "too large a state is a failed fetch";
}

} // namespace
