// Package uploads and builds fill the disk while they run: how many of them the router lets run at
// once, how long each holds its place, and the room an upload must leave on its disk.
#include "kvo_server_fixture.h"

#include "server/kvo_busy_slots.h"
#include "util/kvo_free_space.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr qint64 mebibyte = 1024 * 1024;

// Runs the event loop until pred holds, looking again every 20 ms (files appear and go without an
// event of this process), or, as a guard against a hung test, until 60 s have passed.
bool runUntil(const std::function<bool()>& pred) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!pred()) {
        if (elapsed.elapsed() > 60000) {
            return false;
        }
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

QByteArray uploadHead(qint64 length) {
    return "POST /api/team_package_import HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
           QByteArray::number(length) + "\r\n\r\n";
}

using PackageTraffic = ServerFixture;

} // namespace

TEST(BusySlots, ATakenSlotIsFreeAgainWhenTheLastCopyOfItsTokenIsGone) {
    KvoBusySlots places(2);
    std::shared_ptr<void> first = places.tryTake();
    std::shared_ptr<void> second = places.tryTake();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_FALSE(places.tryTake()) << "both taken";
    std::shared_ptr<void> copy = first;
    first.reset();
    EXPECT_FALSE(places.tryTake()) << "a copy still holds the slot";
    copy.reset();
    EXPECT_EQ(places.taken(), 1);
    EXPECT_TRUE(places.tryTake());
    EXPECT_EQ(places.taken(), 1) << "the token was not kept";

    std::shared_ptr<void> outliving;
    {
        KvoBusySlots gone(1);
        outliving = gone.tryTake();
    }
    outliving.reset();
}

// One import upload at a time, from its head until its answer: a second one is refused before its
// body with 409; an upload whose client goes away mid-body frees its place.
TEST_F(PackageTraffic, OnePackageUploadAtATime) {
    AnswerGate gate;
    QSignalSpy entered(&gate, &AnswerGate::entered);
    router.setHandler(KvoServerRoute::TeamPackageImport, [&gate](KvoHttpServerRequest request) {
        return gatedAnswer(&gate, QString::number(request.bodySize));
    });
    const auto upload = [this]() {
        auto client = std::make_unique<RawHttpClient>(port());
        client->send(rawRequest("POST", "/api/team_package_import", {}, "PK"));
        return client;
    };
    const auto refusedWith409 = [&upload](const char* when) {
        SCOPED_TRACE(when);
        const auto refused = upload()->read();
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 409);
        EXPECT_EQ(refused->body, R"({"ok":false,"error":"import_running"})");
        EXPECT_EQ(refused->header("connection"), "close");
    };
    // A client that asks before it sends its body knows when its head has been taken.
    const auto headTaken = [](RawHttpClient& client) {
        return runUntil([&client]() { return client.received.contains("HTTP/1.1 100 Continue"); });
    };
    const QByteArray head = "POST /api/team_package_import HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                            "Expect: 100-continue\r\nContent-Length: " +
                            QByteArray::number(mebibyte) + "\r\n\r\n";

    RawHttpClient first(port());
    first.send(head);
    ASSERT_TRUE(headTaken(first));
    first.received.clear();
    first.send(QByteArray(64 * 1024, 'a'));
    refusedWith409("while its body arrives");

    first.send(QByteArray(mebibyte - 64 * 1024, 'a'));
    ASSERT_TRUE(runUntil([&]() { return entered.size() == 1; }));
    refusedWith409("while it is imported");

    gate.open();
    const auto answered = first.read();
    ASSERT_TRUE(answered);
    EXPECT_EQ(jsonOf(*answered), (KvoJson{{"answer", "1048576"}}));

    // The next upload is taken; its client goes away before its body is complete.
    auto leaving = std::make_unique<RawHttpClient>(port());
    leaving->send(head);
    ASSERT_TRUE(headTaken(*leaving));
    leaving->send(QByteArray(1024, 'b'));
    refusedWith409("while the leaving one is still there");
    leaving.reset();

    // Once the server has seen it go, the next upload is taken.
    std::unique_ptr<RawHttpClient> next;
    ASSERT_TRUE(runUntil([&]() {
        next = upload();
        // Refused at once, or taken: its import starts.
        runUntil([&]() { return !next->received.isEmpty() || entered.size() == 2; });
        return entered.size() == 2;
    }));
    gate.open();
    const auto taken = next->read();
    ASSERT_TRUE(taken);
    EXPECT_EQ(jsonOf(*taken), (KvoJson{{"answer", "2"}}));
}

// At most two package builds at once, each from its request until its answer has been sent; a
// third is answered 503 at once.
TEST_F(PackageTraffic, AtMostTwoPackageBuildsUntilTheirAnswersAreSent) {
    AnswerGate gate;
    QSignalSpy entered(&gate, &AnswerGate::entered);
    router.setHandler(KvoServerRoute::TeamPackage,
                      [&gate](KvoHttpServerRequest) { return gatedAnswer(&gate, QStringLiteral("built")); });
    const auto busy = [this](const char* when) {
        SCOPED_TRACE(when);
        const auto refused = exchange(rawRequest("GET", "/api/team_package"));
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 503);
        EXPECT_EQ(refused->body, R"({"ok":false,"error":"package_builds_busy"})");
    };

    RawHttpClient first(port());
    RawHttpClient second(port());
    first.send(rawRequest("GET", "/api/team_package"));
    second.send(rawRequest("GET", "/api/team_package?teamId=a"));
    ASSERT_TRUE(runUntil([&]() { return entered.size() == 2; }));
    busy("while two are built");
    gate.open();
    for (RawHttpClient* client : {&first, &second}) {
        const auto built = client->read();
        ASSERT_TRUE(built);
        EXPECT_EQ(built->status, 200);
    }

    // A built package is streamed: it keeps its place until the client has it.
    writeFile(folder.path() + QStringLiteral("/package.zip"), QByteArray(40 * mebibyte, 'z'));
    router.setHandler(KvoServerRoute::TeamPackage, [this](KvoHttpServerRequest) {
        return kvoAnswerNow(*KvoHttpServerResponse::file(folder.path() + QStringLiteral("/package.zip"),
                                                         "application/octet-stream"));
    });
    RawSilentClient slow(port(), rawRequest("GET", "/api/team_package"));
    RawSilentClient slower(port(), rawRequest("GET", "/api/team_package"));
    ASSERT_TRUE(slow.connected() && slower.connected());
    ASSERT_TRUE(runUntil([&]() { return slow.answerStarted() && slower.answerStarted(); }));
    busy("while two answers are still being sent");
    slow.close();
    // The server sees the client go; then the place is free.
    std::optional<RawResponse> taken;
    ASSERT_TRUE(runUntil([&]() {
        taken = exchange(rawRequest("GET", "/api/team_package"));
        return taken && taken->status == 200;
    }));
    EXPECT_EQ(taken->body.size(), 40 * mebibyte);
}

// An upload must leave the reserve free on its disk: one declared beyond that is refused before
// any of its body is read, one sent in chunks as soon as it passes it.
TEST_F(PackageTraffic, AnUploadMustLeaveTheReserveFreeOnItsDisk) {
    QStringList probed;
    server.setFreeSpaceProbe([&probed](const QString& folder) {
        probed.append(folder);
        return kvoDiskReserveBytes + mebibyte; // 1 MiB above the reserve
    });
    router.setHandler(KvoServerRoute::TeamPackageImport, [](KvoHttpServerRequest request) {
        return kvoAnswerNow(KvoHttpServerResponse::json(KvoJson{{"size", request.bodySize}}));
    });
    const QString incoming = folder.path() + QStringLiteral("/incoming");

    RawHttpClient declared(port());
    declared.send(uploadHead(mebibyte + 1));
    const auto refused = declared.read();
    ASSERT_TRUE(refused) << "answered without a byte of its body";
    EXPECT_EQ(refused->status, 507);
    EXPECT_EQ(refused->body, R"({"ok":false,"error":"insufficient_storage"})");
    EXPECT_EQ(refused->header("connection"), "close");
    EXPECT_TRUE(declared.waitClosed());
    EXPECT_EQ(probed, QStringList{incoming}) << "the disk of the upload folder";
    EXPECT_TRUE(logLines.join(QLatin1Char('\n')).contains(QStringLiteral("Upload abgelehnt, nicht genug freier Speicher")))
        << logLines.join(QLatin1Char('\n')).toStdString();

    const QByteArray chunk(mebibyte + 1, 'c');
    RawHttpClient chunked(port());
    chunked.send("POST /api/team_package_import HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n" +
                 QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n0\r\n\r\n");
    const auto cut = chunked.read();
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->status, 507);

    const auto fits = exchange(rawRequest("POST", "/api/team_package_import", {}, QByteArray(mebibyte, 'f')));
    ASSERT_TRUE(fits);
    EXPECT_EQ(jsonOf(*fits), (KvoJson{{"size", mebibyte}}));
}
