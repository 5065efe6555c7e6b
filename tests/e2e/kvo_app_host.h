#pragma once

// The built program as a host on loopback, for end-to-end tests over HTTP: a fresh home with
// player mode, the server on 127.0.0.1 and a free port, and small request helpers. TearDown checks
// that the page logged no failure.
#include "kvo_app_process.h"
#include "kvo_raw_http_client.h"

#include "util/kvo_json.h"

// One host with the test's checks on its answers; a test may run several of them side by side.
class KvoAppHost : public KvoAppProcess {
public:
    void startHost() {
        QString why;
        ASSERT_TRUE(KvoAppProcess::startHost(&why)) << why.toStdString();
    }

    // The page's log lines in a program's output name no failure, except lines that hold one of
    // the expected texts.
    static void expectNoPageFailures(const QByteArray& programOutput,
                                     const QList<QByteArray>& expected = {}) {
        for (const QByteArray& line : programOutput.split('\n')) {
            if (line.startsWith("Korvanto: [") && // the page's log
                std::none_of(expected.begin(), expected.end(),
                             [&line](const QByteArray& text) { return line.contains(text); })) {
                EXPECT_FALSE(line.contains("konnte nicht") || line.contains("fehlgeschlagen"))
                    << line.toStdString();
            }
        }
    }

    RawResponse exchange(const QByteArray& request) {
        std::optional<RawResponse> response = KvoAppProcess::request(request);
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
};

class AppServer : public ::testing::Test, public KvoAppHost {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ASSERT_NE(port, 0);
        kvoWritePlayerModePreferences(home);
    }

    void TearDown() override {
        EXPECT_TRUE(stopHost());
        expectNoPageFailures(output);
    }
};
