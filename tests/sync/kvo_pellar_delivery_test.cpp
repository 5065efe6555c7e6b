// Sending the outbox to fake peers on 127.0.0.2 and 127.0.0.3, on the fake clock.
#include "kvo_pellar_test_support.h"

#include "audio/kvo_completion.h"
#include "kvo_task_wait.h"
#include "util/kvo_lenient.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

// A peer's host server: answers the state fetch with its server id and each batch as told.
class FakePeer final : public KvoHttpHandler {
public:
    // Port 0 lets the system pick a free port, so the base address can only be put together once
    // the server has started.
    FakePeer(KvoClock& clock, const char* address, QString serverId)
        : serverId(std::move(serverId)), m_server(*this, clock) {
        EXPECT_TRUE(m_server.start(QHostAddress(QString::fromLatin1(address)), 0))
            << m_server.errorString().toStdString();
        base = QStringLiteral("http://%1:%2").arg(QString::fromLatin1(address)).arg(m_server.serverPort());
    }
    ~FakePeer() override {
        // A batch may still be waiting in handle when a test ends early. Completing the hold lets
        // it go on instead of leaving it suspended.
        if (hold) {
            hold->complete();
        }
    }

    QString serverId;
    QString base;
    int stateFetches = 0;
    QList<KvoJson> batches;
    QList<QByteArray> contentTypes;
    // What the next batches get; empty: {ok, serverId} acknowledging everything.
    std::deque<KvoHttpServerResponse> answers;
    // Set: batches wait for it before they are answered.
    std::shared_ptr<KvoCompletion> hold;

    QStringList batchIds(int index) const {
        QStringList ids;
        for (const KvoJson& event : batches.at(index)["events"]) {
            ids << kvoReadText(event["id"]);
        }
        return ids;
    }

    KvoHttpBodyPlan planBody(const KvoHttpServerRequest&) const override { return {}; }
    // The request is taken by value because the coroutine can outlive the call that started it
    // while it waits for the hold.
    QCoro::Task<KvoHttpServerResponse> handle(KvoHttpServerRequest request) override {
        if (request.method == "GET" && request.path == "/api/state") {
            ++stateFetches;
            EXPECT_EQ(request.query, "pellar=1");
            co_return KvoHttpServerResponse::json(KvoJson::object({{"pellarServerId", kvoToUtf8(serverId)}}));
        }
        EXPECT_EQ(request.path, "/api/pellar/events");
        // The batch is recorded before any wait, so a test can see that it has arrived while the
        // answer is still held back.
        batches.append(*kvoParseJson(request.body).value);
        contentTypes.append(request.header("content-type"));
        if (hold) {
            auto waiting = KvoCompletion::wait(hold);
            co_await waiting;
        }
        // Prepared answers are used up one per batch, from the front. Once they are gone, the peer
        // goes back to accepting everything, which is how the tests end a run of failures.
        if (!answers.empty()) {
            KvoHttpServerResponse answer = answers.front();
            answers.pop_front();
            co_return answer;
        }
        co_return KvoHttpServerResponse::json(
            KvoJson::object({{"ok", true}, {"serverId", kvoToUtf8(serverId)}}));
    }

private:
    KvoHttpServer m_server;
};

// The body is labelled as JSON whatever it holds, so a failure comes from the status or the body
// and not from the content type.
KvoHttpServerResponse rawAnswer(int status, QByteArray body) {
    KvoHttpServerResponse answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.setHeader("content-type", "application/json");
    return answer;
}

class PellarDelivery : public ::testing::Test {
protected:
    KvoPellarFixture f;
    // Declared after the fixture because it uses the fixture's clock. It is also destroyed first,
    // while that clock still exists.
    FakePeer two{f.clock, "127.0.0.2", QStringLiteral("kvo-two")};

    void addPeer(const QString& base) { f.sync._pellarPeers.insert(base); }
    // The value v marks the event, so a test can later tell which ones were sent and which are
    // still waiting.
    void queue(int value, const char* type = "team.cut.upsert") {
        f.sync._queuePellarEvent(QString::fromUtf8(type), KvoJson::object({{"v", value}}),
                                 QStringLiteral("a"));
    }
    // Sends directly, without waiting for the debounce timer.
    void sendNow() { kvoWait(f.sync._sendPellarEvents()); }
    // Waits until the pass that a timer started has ended.
    bool passEnded() {
        return kvoPellarDrain([this]() { return !f.sync._pellarSending; });
    }
    // Whole seconds until the next try, or -1 when none is planned for this address. The clock
    // counts in microseconds, hence the division.
    std::int64_t retryInSeconds(const QString& base) {
        const std::int64_t* at = f.sync._pellarNextRetryAt.find(base);
        return at ? (*at - f.clock.nowMicros()) / 1'000'000 : -1;
    }
    // A pass with one event to the known peer, whose answer waits until the test lets it go.
    QCoro::Task<> startHeldPass() {
        addPeer(two.base);
        // With the server id already known, the pass can go to the batch without having to fetch
        // the state first.
        f.sync._pellarPeerAddressByServerId.insertOrAssign(QStringLiteral("kvo-two"), two.base);
        queue(1);
        two.hold = KvoCompletion::create();
        return f.sync._sendPellarEvents();
    }
    QString lastLog() const { return f.host.logs.isEmpty() ? QString() : f.host.logs.last(); }
};

TEST_F(PellarDelivery, EditsWithinTheDebounceGoAsOneBatchWithoutRecipientKeys) {
    addPeer(two.base);
    queue(1);
    f.clock.advance(300);
    queue(2);
    f.clock.advance(300);
    queue(3);
    // Each event starts the 900 ms anew, up to a second after the first one.
    f.clock.advance(399);
    // The events came at 0, 300 and 600 ms, and the clock is now at 999 ms. A fresh 900 ms after
    // the third would end at 1500, but the limit of one second after the first ends at 1000, so
    // the next millisecond starts the pass.
    EXPECT_FALSE(f.sync._pellarSending);
    f.clock.advance(1);
    ASSERT_TRUE(f.sync._pellarSending);
    ASSERT_TRUE(passEnded());

    ASSERT_EQ(two.batches.size(), 1);
    EXPECT_EQ(two.stateFetches, 1) << "the unknown id is fetched once";
    const KvoJson& batch = two.batches[0];
    EXPECT_EQ(batch["sourceServerId"], "kvo-self");
    EXPECT_EQ(batch["sourceName"], "Halle A");
    ASSERT_EQ(batch["events"].size(), 3u);
    // These keys are the sender's own record of who still has to receive an event. They belong in
    // the outbox and not in the request.
    for (const KvoJson& event : batch["events"]) {
        for (const char* key :
             {"ackedServerIds", "targetServerIds", "unresolvedTargetAddresses", "ackedPeers"}) {
            EXPECT_FALSE(event.contains(key)) << key;
        }
    }
    EXPECT_EQ(two.contentTypes[0], "application/json; charset=utf-8");
    EXPECT_TRUE(f.sync._pellarOutbox.empty()) << "acknowledged without an acked list";
    EXPECT_EQ(f.sync._pellarStatus, QStringLiteral("Synchron"));
    EXPECT_EQ(f.sync._pellarLastSyncAt, f.clock.nowMillis());
    EXPECT_EQ(f.sync._pellarServerIdForAddress(two.base), QStringLiteral("kvo-two"));
}

TEST_F(PellarDelivery, AnAckedListAcknowledgesExactlyItsIds) {
    addPeer(two.base);
    queue(1);
    queue(2);
    // Copies, because the outbox shrinks during the send and its indexes then mean other events.
    const KvoJson first = f.sync._pellarOutbox[0];
    const KvoJson second = f.sync._pellarOutbox[1];
    // The peer confirms only the first event, along with an id that was never sent. That stray id
    // must have no effect.
    two.answers.push_back(KvoHttpServerResponse::json(
        KvoJson::object({{"serverId", "kvo-two"}, {"acked", {first["id"], "unknown"}}})));
    sendNow();
    ASSERT_EQ(f.sync._pellarOutbox.size(), 1u);
    EXPECT_EQ(f.sync._pellarOutbox[0]["payload"]["v"], 2);
    // The answer came from kvo-two, yet it did not name this event, so the peer must not be
    // entered as having received it.
    EXPECT_EQ(f.sync._pellarOutbox[0]["ackedServerIds"], KvoJson::array());
    EXPECT_EQ(f.sync._pellarStatus, QStringLiteral("Warteschlange"));
    EXPECT_EQ(f.clock.activeTimerCount(), 1) << "a retry is planned";
    f.clock.advance(11'999);
    EXPECT_EQ(two.batches.size(), 1);
    f.clock.advance(1);
    ASSERT_TRUE(passEnded());
    ASSERT_EQ(two.batches.size(), 2) << "retried 12 s later";
    EXPECT_EQ(two.batchIds(1), QStringList({kvoReadText(second["id"])})) << "only the open event again";
    EXPECT_TRUE(f.sync._pellarOutbox.empty());
}

TEST_F(PellarDelivery, FailuresBackOffAlongTheSeriesAndLogWhy) {
    addPeer(two.base);
    queue(1);
    // Six bad answers serve the first send and the five retries of the loop below, giving waits of
    // 12, 30, 60, 120, 300 and 300 seconds.
    for (int i = 0; i < 6; ++i) {
        two.answers.push_back(rawAnswer(200, QByteArray()));
    }
    sendNow();
    EXPECT_EQ(retryInSeconds(two.base), 12) << "200 with an empty body is no JSON";
    EXPECT_TRUE(lastLog().startsWith(
        QStringLiteral("Pellar-Events zu 127.0.0.2 fehlgeschlagen; neuer Versuch in 12 s: ")))
        << lastLog().toStdString();
    EXPECT_EQ(f.sync._pellarStatus, QStringLiteral("Teilweise erreichbar"));
    EXPECT_FALSE(f.sync._pellarLastSyncAt.has_value());
    // The last two values are equal because the series stops growing at 300 seconds.
    for (const int seconds : {30, 60, 120, 300, 300}) {
        const int batchesBefore = static_cast<int>(two.batches.size());
        // One second passes first to show that nothing is sent early. Then the clock moves by
        // exactly what is left, for example 11 s of the first 12.
        f.clock.advance(1000);
        EXPECT_EQ(two.batches.size(), batchesBefore) << "not before its time";
        f.clock.advance(retryInSeconds(two.base) * 1000);
        ASSERT_TRUE(passEnded());
        ASSERT_EQ(two.batches.size(), batchesBefore + 1);
        EXPECT_EQ(retryInSeconds(two.base), seconds);
        EXPECT_TRUE(lastLog().contains(QStringLiteral("neuer Versuch in %1 s: ").arg(seconds)))
            << lastLog().toStdString();
    }
    EXPECT_EQ(*f.sync._pellarFailureCounts.find(two.base), 6);
    EXPECT_EQ(f.sync._pellarOutbox.size(), 1u);

    // A status outside 200-299 and a receiver with another id fail alike; success clears the backoff.
    two.answers.push_back(rawAnswer(503, "busy"));
    f.clock.advance(retryInSeconds(two.base) * 1000);
    ASSERT_TRUE(passEnded());
    EXPECT_TRUE(lastLog().endsWith(QStringLiteral("HTTP 503: busy"))) << lastLog().toStdString();
    // Another server now answers at the same address. Its acknowledgement must not count, or
    // events would leave the outbox that kvo-two never received.
    two.answers.push_back(KvoHttpServerResponse::json(KvoJson::object({{"serverId", "kvo-other"}})));
    f.clock.advance(retryInSeconds(two.base) * 1000);
    ASSERT_TRUE(passEnded());
    EXPECT_TRUE(lastLog().endsWith(QStringLiteral("Pellar-Server-ID der Antwort stimmt nicht überein.")))
        << lastLog().toStdString();
    EXPECT_EQ(f.sync._pellarServerIdForAddress(two.base), QStringLiteral("kvo-two")) << "the known id stays";
    // No prepared answer is left, so this try succeeds. The failure count and the retry time are
    // both removed, and a later failure would start again at 12 s.
    f.clock.advance(retryInSeconds(two.base) * 1000);
    ASSERT_TRUE(passEnded());
    EXPECT_TRUE(f.sync._pellarOutbox.empty());
    EXPECT_FALSE(f.sync._pellarFailureCounts.contains(two.base));
    EXPECT_FALSE(f.sync._pellarNextRetryAt.contains(two.base));
}

TEST_F(PellarDelivery, OnePeerDownLeavesTheEventsAndMovesTheLastSyncTime) {
    QString downBase;
    {
        // The peer lives only inside this block. After it nothing listens on its port, so the
        // address is valid but cannot be reached.
        FakePeer gone(f.clock, "127.0.0.3", QStringLiteral("kvo-three"));
        downBase = gone.base;
    }
    addPeer(two.base);
    addPeer(downBase);
    queue(1);
    sendNow();
    EXPECT_EQ(two.batches.size(), 1);
    // kvo-two has taken the event, but an event leaves the outbox only when every peer it is meant
    // for has it.
    EXPECT_EQ(f.sync._pellarOutbox.size(), 1u) << "waiting for the unreachable peer";
    EXPECT_EQ(f.sync._pellarStatus, QStringLiteral("Teilweise erreichbar"));
    // One successful peer is enough to move the time of the last sync, even though the status
    // reports a partial result.
    EXPECT_EQ(f.sync._pellarLastSyncAt, f.clock.nowMillis());
    EXPECT_EQ(retryInSeconds(downBase), 12);
    EXPECT_TRUE(lastLog().startsWith(
        QStringLiteral("Pellar-Events zu 127.0.0.3 fehlgeschlagen; neuer Versuch in 12 s: ")))
        << lastLog().toStdString();
}

TEST_F(PellarDelivery, AHeldAnswerTimesOutAfterTenSeconds) {
    auto pass = startHeldPass();
    ASSERT_TRUE(kvoPellarDrain([&]() { return two.batches.size() == 1; }));
    f.clock.advance(9'900);
    // Several rounds of the event loop let a time-out that fired too early take effect before the
    // check.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(f.sync._pellarSending) << "still waiting for the head";
    f.clock.advance(100);
    ASSERT_TRUE(passEnded());
    // The task is finished here, while the fixture and the peer it uses are still alive.
    kvoWait(std::move(pass));
    EXPECT_EQ(retryInSeconds(two.base), 12);
    EXPECT_EQ(f.sync._pellarOutbox.size(), 1u);
}

TEST_F(PellarDelivery, AnEventQueuedDuringAPassIsSentTwelveSecondsAfterIt) {
    auto pass = startHeldPass();
    ASSERT_TRUE(kvoPellarDrain([&]() { return two.batches.size() == 1; }));
    queue(2);
    // Enough for the debounce of the second event to run out while the first batch is still
    // unanswered.
    f.clock.advance(900);
    EXPECT_EQ(two.batches.size(), 1) << "the debounce's pass returns at once while one runs";
    two.hold->complete();
    // Cleared after completing, so the next batch is answered at once and does not wait on the old
    // hold.
    two.hold.reset();
    kvoWait(std::move(pass));
    EXPECT_EQ(two.batchIds(0).size(), 1);
    // The answer covers only the events that were in its request. The one queued in the meantime
    // stays and goes out with the planned pass.
    ASSERT_EQ(f.sync._pellarOutbox.size(), 1u);
    f.clock.advance(11'999);
    EXPECT_EQ(two.batches.size(), 1);
    f.clock.advance(1);
    ASSERT_TRUE(passEnded());
    ASSERT_EQ(two.batches.size(), 2);
    EXPECT_EQ(two.batches[1]["events"][0]["payload"]["v"], 2);
    EXPECT_TRUE(f.sync._pellarOutbox.empty());
}

TEST_F(PellarDelivery, ManyEventsGoInRequestsOfAtMostTwoHundred) {
    addPeer(two.base);
    for (int i = 0; i < 450; ++i) {
        queue(i);
    }
    sendNow();
    ASSERT_EQ(two.batches.size(), 3);
    EXPECT_EQ(two.batches[0]["events"].size(), 200u);
    EXPECT_EQ(two.batches[1]["events"].size(), 200u);
    // 450 events split into 200, 200 and 50, so the last entry of the third request is event 449.
    EXPECT_EQ(two.batches[2]["events"].size(), 50u);
    EXPECT_EQ(two.batches[2]["events"][49]["payload"]["v"], 449) << "in outbox order";
    EXPECT_TRUE(f.sync._pellarOutbox.empty());

    // A failed request ends the address's pass: the later parts wait for the retry.
    for (int i = 0; i < 250; ++i) {
        queue(i);
    }
    // 250 events would need two requests, 200 and 50. Only the first one gets this failure, so the
    // count going from 3 to 4 shows that the second was never sent.
    two.answers.push_back(rawAnswer(500, "voll"));
    sendNow();
    EXPECT_EQ(two.batches.size(), 4);
    // The failed request acknowledged nothing, so its 200 events stay along with the 50 that were
    // not tried.
    EXPECT_EQ(f.sync._pellarOutbox.size(), 250u);
}

} // namespace
