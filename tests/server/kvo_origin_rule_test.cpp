// The Host and Origin rule of the routes that change state, as a pure function.
#include "server/kvo_origin_rule.h"

#include <gtest/gtest.h>

namespace {

// The mixed case matters: the lower-case and upper-case Host values below pass only if names are
// compared without regard to case.
const QString ownName = QStringLiteral("Stage-PC");

TEST(OriginRuleTest, HostHeadersThatNameThisMachine) {
    struct Case {
        const char* host;
        bool own;
    };
    const Case cases[] = {
        {"127.0.0.1", true},
        {"127.0.0.1:8000", true},
        {"192.168.1.20:8000", true},
        {"0.0.0.0", true},
        {"[::1]", true},
        {"[::1]:8000", true},
        {"[fe80::1]:8000", true},
        {"localhost", true},
        {"LOCALHOST:8000", true},
        {"stage-pc", true},
        {"Stage-PC:8000", true},
        {"stage-pc.local", true},
        {"STAGE-PC.LOCAL:8000", true},
        // A name that was made to resolve to this machine (DNS rebinding), and look-alikes.
        {"evil.example", false},
        {"evil.example:8000", false},
        {"127.0.0.1.evil.example", false},
        {"localhost.evil.example", false},
        {"stage-pc.evil.example", false},
        {"stage-pc.local.evil.example", false},
        {"evil-stage-pc", false},
        {"", false},
        {":8000", false},
        {"127.0.0.1:", false},
        {"127.0.0.1:80a", false},
        {"127.0.0.1:123456", false},
        {"127.0.0.1:8000:9000", false},
        {"127.1", false},
        {"256.0.0.1", false},
        {"1.2.3.4.5", false},
        {"::1", false},
        {"[::1", false},
        {"[::1]x", false},
        {"[evil.example]", false},
        {"[127.0.0.1]", false},
        {"[fe80::1%eth0]", false},
        {"127.0.0.1, evil.example", false},
        {"stage-pc.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(kvoIsOwnHostHeader(c.host, ownName), c.own);
    }
    // Without a known machine name only literals and localhost are own names.
    EXPECT_FALSE(kvoIsOwnHostHeader("", QString()));
    // An empty machine name plus the ".local" suffix would give exactly this header, so an unknown
    // name must not take part in the comparison.
    EXPECT_FALSE(kvoIsOwnHostHeader(".local", QString()));
    EXPECT_TRUE(kvoIsOwnHostHeader("localhost", QString()));
    // A machine name with the network's suffix: the whole name and its first label, each with or
    // without ".local", and nothing that merely contains them.
    const QString suffixed = QStringLiteral("Stage-PC.fritz.box");
    // Only the full name and its first label count. "fritz.box" is the bare suffix and
    // "stage-pc.fritz" a cut in the middle, so both are refused.
    const struct {
        QByteArray host;
        bool own;
    } suffixedCases[] = {
        {"stage-pc.fritz.box:8000", true},
        {"stage-pc.fritz.box.local", true},
        {"stage-pc", true},
        {"stage-pc.local:8000", true},
        {"fritz.box", false},
        {"stage-pc.box", false},
        {"stage-pc.fritz", false},
        {"evil.stage-pc", false},
    };
    for (const auto& c : suffixedCases) {
        SCOPED_TRACE(c.host.toStdString());
        EXPECT_EQ(kvoIsOwnHostHeader(c.host, suffixed), c.own);
    }
    // A name that begins with a dot has an empty first label, which must match neither an empty
    // header nor a bare ".local".
    EXPECT_FALSE(kvoIsOwnHostHeader("", QStringLiteral(".fritz.box"))) << "no first label";
    EXPECT_FALSE(kvoIsOwnHostHeader(".local", QStringLiteral(".fritz.box")));
}

// Builds a request that carries just the headers under test. A null host or origin leaves that
// header out, which is not the same as sending it empty. The peer is loopback, so the refusals in
// the next test show that a local connection is not exempt from the rule.
KvoHttpServerRequest requestOf(const QByteArray& method, const QByteArray& path, const char* host,
                               const char* origin) {
    KvoHttpServerRequest request;
    request.method = method;
    // The paths used here have no query, so the raw target and the path are equal.
    request.target = path;
    request.path = path;
    request.peerAddress = QHostAddress(QHostAddress::LocalHost);
    if (host) {
        request.headers.append(qMakePair(QByteArray("Host"), QByteArray(host)));
    }
    if (origin) {
        request.headers.append(qMakePair(QByteArray("Origin"), QByteArray(origin)));
    }
    return request;
}

// On a route that changes state, the Host must be an own name, and an Origin, if sent, must agree
// with that Host including the port. A missing Host is refused, while a missing Origin passes,
// because programs other than browsers often send none.
TEST(OriginRuleTest, StateChangingRoutesNeedTheirOwnHostAndOrigin) {
    struct Case {
        const char* name;
        const char* method;
        const char* path;
        const char* host;   // null: no Host header
        const char* origin; // null: no Origin header
        // Route and method decide together: GET on /api/remote_disconnect is refused with a
        // foreign Host, but GET on /api/host_name passes even with a foreign Origin. OPTIONS
        // passes on a route whose POST is refused.
        bool refused;
    };
    // In "rebinding pair" Host and Origin agree with each other, so comparing the two is not
    // enough and the Host has to be checked against the own names too. In "own host, other port"
    // the host is the same, but 8000 against 9000 makes it another origin.
    const Case cases[] = {
        {"program by IP", "POST", "/api/push_state", "127.0.0.1:8000", nullptr, false},
        {"own page by IP", "POST", "/api/cmd", "192.168.1.20:8000", "http://192.168.1.20:8000", false},
        {"own page by own name", "POST", "/api/power_dialog", "stage-pc.local:8000",
         "http://Stage-PC.local:8000", false},
        {"program by localhost", "POST", "/api/remote_profile", "localhost:8000", nullptr, false},
        {"rebinding pair", "POST", "/api/push_state", "evil.example:8000", "http://evil.example:8000", true},
        {"rebinding Host alone", "POST", "/api/remote_profile", "evil.example:8000", nullptr, true},
        {"rebinding GET", "GET", "/api/remote_disconnect", "evil.example:8000", nullptr, true},
        {"no Host", "POST", "/api/cmd", nullptr, nullptr, true},
        {"foreign Origin", "POST", "/api/cmd", "127.0.0.1:8000", "http://evil.example", true},
        {"own host, other port", "POST", "/api/cmd", "127.0.0.1:8000", "http://127.0.0.1:9000", true},
        {"opaque Origin", "POST", "/api/host_name", "127.0.0.1:8000", "null", true},
        {"preflight", "OPTIONS", "/api/push_state", "evil.example:8000", "http://evil.example:8000", false},
        {"reading route", "GET", "/api/state", "evil.example:8000", "http://evil.example:8000", false},
        {"reading route, no Host", "GET", "/api/ping", nullptr, nullptr, false},
        {"other method, foreign Origin", "GET", "/api/host_name", "127.0.0.1:8000", "http://evil.example",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kvoIsForeignOriginStateChange(requestOf(c.method, c.path, c.host, c.origin), ownName),
                  c.refused);
    }
}

} // namespace
