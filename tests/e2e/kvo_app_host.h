#pragma once

// The built program as a host on loopback, for end-to-end tests over HTTP: a fresh home with
// player mode, the server on 127.0.0.1 and a free port, and small request helpers. TearDown checks
// that the page logged no failure.
#include "kvo_app_process.h"
#include "kvo_raw_http_client.h"

#include "util/kvo_json.h"

class AppServer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        port = kvoFreeLoopbackPort();
        ASSERT_NE(port, 0);
        kvoWritePlayerModePreferences(home);
    }

    void TearDown() override {
        if (app.state() != QProcess::NotRunning) {
            app.terminate();
            EXPECT_TRUE(app.waitForFinished(30000));
        }
        output += app.readAll();
        expectNoPageFailures(output);
    }
    // The page's log lines in a program's output name no failure.
    static void expectNoPageFailures(const QByteArray& programOutput) {
        for (const QByteArray& line : programOutput.split('\n')) {
            if (line.startsWith("Korvanto: [")) { // the page's log
                EXPECT_FALSE(line.contains("konnte nicht") || line.contains("fehlgeschlagen"))
                    << line.toStdString();
            }
        }
    }

    void startHost() {
        app.setProcessEnvironment(kvoAppEnvironment(home, port));
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(KVO_APP_PATH), {});
        ASSERT_TRUE(app.waitForStarted(30000)) << app.errorString().toStdString();
        ASSERT_TRUE(kvoWaitForOutput(app, output, "Korvanto ist bereit", 60000)) << output.toStdString();
        ASSERT_TRUE(output.contains("Nativer Sarn-Server läuft auf http://")) << output.toStdString();
    }

    RawResponse exchange(const QByteArray& request) {
        RawHttpClient client(port);
        client.send(request);
        std::optional<RawResponse> response = client.read();
        EXPECT_TRUE(response.has_value()) << request.left(200).toStdString();
        return response.value_or(RawResponse{});
    }
    RawResponse get(const QByteArray& target) { return exchange(rawRequest("GET", target)); }
    RawResponse post(const QByteArray& target, const QByteArray& json, const QByteArray& extraHeaders = {}) {
        return exchange(
            rawRequest("POST", target, "Content-Type: application/json\r\n" + extraHeaders, json));
    }
    static KvoJson json(const RawResponse& response) {
        const KvoJsonResult parsed = kvoParseJson(response.body);
        EXPECT_TRUE(parsed.ok()) << response.body.toStdString();
        return parsed.ok() ? *parsed.value : KvoJson();
    }
    KvoJson state(const QByteArray& query = {}) {
        const RawResponse response = get("/api/state" + (query.isEmpty() ? QByteArray() : "?" + query));
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.header("content-type"), "application/json; charset=utf-8");
        return json(response);
    }

    QTemporaryDir home;
    quint16 port = 0;
    QProcess app;
    QByteArray output;
};
