#pragma once

// A recording host for the remote's end-to-end tests: the host server's HTTP layer in this test
// process, serving a seeded state document and team list, answering every command with success
// and keeping every request it was sent, in order. A remote pointed at it shows what each of its
// views' callbacks sends.
#include "server/kvo_http_handler.h"
#include "server/kvo_http_server.h"
#include "util/kvo_clock.h"
#include "util/kvo_json.h"
#include "util/kvo_lenient.h"

#include <QHostAddress>
#include <QList>

#include <qcorotask.h>

struct KvoRecordedRequest {
    QByteArray method;
    QByteArray path;
    QByteArray query;
    QByteArray body;

    // The JSON body, null when it is none.
    KvoJson json() const {
        const KvoJsonResult parsed = kvoParseJson(body);
        return parsed.ok() ? *parsed.value : KvoJson();
    }
    bool hasQueryValue(const QString& key, const QString& value) const {
        KvoHttpServerRequest request;
        request.query = query;
        return request.queryValues(key).contains(value);
    }
};

class KvoRecordingHost final : public KvoHttpHandler {
public:
    explicit KvoRecordingHost(KvoJson document) : m_document(std::move(document)), m_server(*this, m_clock) {
        m_server.setLogSink([](const QString&) {});
    }

    bool start(const QHostAddress& address) { return m_server.start(address, 0); }
    quint16 port() const { return m_server.serverPort(); }
    void stop() { m_server.stop(); }

    // Replaces what /api/state and /api/teams answer from now on.
    void setDocument(KvoJson document) { m_document = std::move(document); }
    // The ZIP /api/team_package answers with from now on (whatever teams it is asked for).
    void setPackage(QByteArray zip) { m_package = std::move(zip); }

    const QList<KvoRecordedRequest>& requests() const { return m_requests; }
    // The requests to one path, in order.
    QList<KvoRecordedRequest> requestsTo(const QByteArray& path) const {
        QList<KvoRecordedRequest> found;
        for (const KvoRecordedRequest& request : m_requests) {
            if (request.path == path) {
                found.append(request);
            }
        }
        return found;
    }
    // The bodies of the commands sent so far, in order.
    QList<KvoJson> commands() const {
        QList<KvoJson> found;
        for (const KvoRecordedRequest& request : requestsTo("/api/cmd")) {
            found.append(request.json());
        }
        return found;
    }
    void clear() { m_requests.clear(); }

    KvoHttpBodyPlan planBody(const KvoHttpServerRequest&) const override { return {}; }

    QCoro::Task<KvoHttpServerResponse> handle(KvoHttpServerRequest request) override {
        m_requests.append({request.method, request.path, request.query, request.body});
        KvoHttpServerResponse response;
        response.setHeader("Content-Type", "application/json; charset=utf-8");
        if (request.path == "/api/state") {
            response.body = kvoJsonCompact(m_document);
        } else if (request.path == "/api/team_package" && !m_package.isEmpty()) {
            response.setHeader("Content-Type", "application/zip");
            response.body = m_package;
        } else if (request.path == "/api/teams") {
            response.body = kvoJsonCompact(KvoJson{{"teams", kvoField(m_document, "teams")},
                                                   {"teams_ts", kvoField(m_document, "teams_ts")}});
        } else {
            response.body = R"({"ok":true})";
        }
        co_return response;
    }

private:
    KvoRealClock m_clock;
    KvoJson m_document;
    QByteArray m_package;
    KvoHttpServer m_server;
    QList<KvoRecordedRequest> m_requests;
};
