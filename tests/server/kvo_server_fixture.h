#pragma once

// The real server on 127.0.0.1 with an ephemeral port, its router and two folders to serve.

#include "kvo_raw_http_client.h"

#include "server/kvo_http_server.h"
#include "server/kvo_server_router.h"
#include "util/kvo_clock.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <qcorosignal.h>

// Holds answers back until the test opens it.
class AnswerGate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void open() { emit opened(); }
Q_SIGNALS:
    void entered();  // a gated handler has started
    void opened();   // the test lets the answers go
    void answered(); // a gated handler has its answer ready
};

// A handler that answers {"answer": text} once the gate opens.
inline QCoro::Task<KvoHttpServerResponse> gatedAnswer(AnswerGate* gate, QString text) {
    emit gate->entered();
    auto opened = qCoro(gate, &AnswerGate::opened);
    co_await opened;
    emit gate->answered();
    co_return KvoHttpServerResponse::json(KvoJson{{"answer", kvoToUtf8(text)}});
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        roots.libraryRoot = folder.path() + QStringLiteral("/library");
        roots.runtimeDir = folder.path() + QStringLiteral("/korvanto_runtime");
        QDir().mkpath(roots.libraryRoot);
        writeFile(roots.runtimeDir + QStringLiteral("/templates/index.html"), "<html>remote</html>");
        server.setUploadDir(folder.path() + QStringLiteral("/incoming"));
        server.setLogSink([this](const QString& line) { logLines.append(line); });
        ASSERT_TRUE(server.start(QHostAddress(QHostAddress::LocalHost), 0))
            << server.errorString().toStdString();
    }

    quint16 port() const { return server.serverPort(); }

    // One request on a fresh connection.
    std::optional<RawResponse> exchange(const QByteArray& request, bool headRequest = false) {
        RawHttpClient client(port());
        client.send(request);
        return client.read(headRequest);
    }

    // No answer lets a page of another site read it.
    static void expectNoCrossOriginGrant(const RawResponse& response) {
        EXPECT_FALSE(response.head.toLower().contains("access-control-")) << response.head.toStdString();
    }

    static KvoJson jsonOf(const RawResponse& response) {
        const KvoJsonResult parsed = kvoParseJson(response.body);
        return parsed.ok() ? *parsed.value : KvoJson();
    }

    QTemporaryDir folder;
    KvoStaticRoots roots;
    KvoRealClock clock;
    KvoServerRouter router{clock, [this]() { return roots; }};
    KvoHttpServer server{router, clock};
    QStringList logLines;
};
