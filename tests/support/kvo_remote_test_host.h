#pragma once

// A host on a loopback address for the remote's tests: answers every state and teams request with
// its document, every command and notice with {"ok":true}, and records the commands' names.

#include "kvo_task_wait.h"

#include "remote/kvo_remote_page_state.h"
#include "server/kvo_http_handler.h"
#include "server/kvo_http_server.h"
#include "util/kvo_http_client.h"
#include "util/kvo_json.h"
#include "util/kvo_lenient.h"

#include <QStringList>
#include <QTcpSocket>

#include <gtest/gtest.h>

class KvoRemoteTestHost final : public KvoHttpHandler {
public:
    KvoRemoteTestHost(KvoClock& clock, const char* address) : m_server(*this, clock) {
        EXPECT_TRUE(m_server.start(QHostAddress(QString::fromLatin1(address)), 0));
        base = QStringLiteral("http://%1:%2").arg(QString::fromLatin1(address)).arg(m_server.serverPort());
    }

    QString base;
    KvoJson state = KvoJson::object();
    // The command names in the order they arrived.
    QStringList commands;

    KvoHttpBodyPlan planBody(const KvoHttpServerRequest&) const override { return {}; }
    QCoro::Task<KvoHttpServerResponse> handle(KvoHttpServerRequest request) override {
        if (request.path == "/api/cmd") {
            const KvoJson body = kvoParseJson(request.body).value.value_or(KvoJson::object());
            commands.append(kvoReadText(kvoField(body, "action")));
            co_return KvoHttpServerResponse::json(KvoJson{{"ok", true}});
        }
        if (request.path != "/api/state" && request.path != "/api/teams") {
            co_return KvoHttpServerResponse::json(KvoJson{{"ok", true}});
        }
        co_return KvoHttpServerResponse::json(state);
    }
    int count(const char* action) const { return static_cast<int>(commands.count(QString::fromLatin1(action))); }
    void stop() { m_server.stop(); }

private:
    KvoHttpServer m_server;
};

// Lets the client count the connections it still has open in liveSockets, so a test knows when
// every answer has been handled. Both must outlive the client's sockets.
inline void kvoCountOpenSockets(KvoHttpClient& http, int& liveSockets) {
    http.setSocketFactory([&liveSockets] {
        auto* socket = new QTcpSocket;
        ++liveSockets;
        QObject::connect(socket, &QObject::destroyed, [&liveSockets] { --liveSockets; });
        return socket;
    });
}

// Runs the event loop until no request of the page is open (the host's answers all closed, no
// poll or heartbeat in flight), 30 s at most; false with a test failure otherwise.
inline bool kvoRemoteSettled(const KvoRemotePageState* state, const int& liveSockets) {
    QCoreApplication::processEvents();
    const bool done = kvoRunUntil(
        [state, &liveSockets] {
            return liveSockets == 0 &&
                   (!state || (!state->connection().polling && !state->connection().heartbeatInFlight));
        },
        30000);
    QCoreApplication::processEvents();
    EXPECT_TRUE(done) << "requests still open: " << liveSockets;
    return done;
}
