#pragma once

// A Pellar partner on its own loopback address, for tests that post a partner's batches to a
// built host: it answers the host's look at its state (the check of a sender listed for automatic
// connection) with its id, and nothing else.
#include "server/kvo_http_handler.h"
#include "server/kvo_http_server.h"
#include "util/kvo_clock.h"
#include "util/kvo_json.h"

#include <QHostAddress>
#include <QString>

#include <string>
#include <utility>

class KvoPellarPartnerDevice final : public KvoHttpHandler {
public:
    KvoPellarPartnerDevice(QString address, std::string serverId)
        : m_address(std::move(address)), m_serverId(std::move(serverId)), m_server(*this, m_clock) {
        m_server.setLogSink([](const QString&) {});
    }

    bool start() { return m_server.start(QHostAddress(m_address), 0); }
    QString base() const { return m_address + QLatin1Char(':') + QString::number(m_server.serverPort()); }
    QHostAddress address() const { return QHostAddress(m_address); }
    const std::string& serverId() const { return m_serverId; }

    KvoHttpBodyPlan planBody(const KvoHttpServerRequest&) const override { return {}; }
    QCoro::Task<KvoHttpServerResponse> handle(KvoHttpServerRequest request) override {
        if (request.path != "/api/state") {
            co_return KvoHttpServerResponse::error(404, QStringLiteral("not_found"));
        }
        co_return KvoHttpServerResponse::json(KvoJson{{"serverKind", "sarn-native"},
                                                      {"teams", KvoJson::array()},
                                                      {"pellarServerId", m_serverId},
                                                      {"hostName", "Partner " + m_serverId}});
    }

private:
    QString m_address;
    std::string m_serverId;
    KvoRealClock m_clock;
    KvoHttpServer m_server;
};
