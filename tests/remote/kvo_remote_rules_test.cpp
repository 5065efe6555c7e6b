// The remote's pure rules: the typed address, the poll delay, the id and the request texts.
#include "remote/kvo_remote_identity.h"
#include "remote/kvo_remote_poll_delay.h"
#include "remote/kvo_remote_requests.h"
#include "remote/kvo_remote_server_uri.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

TEST(RemoteServerUri, NormalizesTypedAddresses) {
    const struct {
        const char* text;
        const char* expected; // "" for none
    } cases[] = {
        {"192.168.1.20", "http://192.168.1.20:8000"},
        {"https://192.168.1.20", "https://192.168.1.20:8000"},
        {"192.168.1.20:9000/x?y=1", "http://192.168.1.20:9000"},
        {"1.2.3.4:9000/x?y", "http://1.2.3.4:9000"},
        {"192.168. 1.20", "http://192.168.1.20:8000"},
        {"  192.168.1.20\t", "http://192.168.1.20:8000"},
        {"192.168.1.20:80", "http://192.168.1.20:8000"},
        {"http://192.168.1.20:80", "http://192.168.1.20:8000"},
        {"https://1.2.3.4:443", "https://1.2.3.4:8000"},
        {"http://host.local:8001/#frag", "http://host.local:8001"},
        {"", ""},
        {"   ", ""},
        {"http://", ""},
        {"http://:8000", ""},
    };
    for (const auto& c : cases) {
        const std::optional<QUrl> uri = normalizeServerUri(QString::fromUtf8(c.text));
        // An empty expected text marks a row that must be refused. The message reads the address
        // only when the check fails, which is just when there is one.
        if (*c.expected == '\0') {
            EXPECT_FALSE(uri.has_value()) << c.text << " gave " << uri->toString().toStdString();
        } else {
            // ASSERT, because the next lines dereference the optional; a failure here also ends
            // the loop, so later rows do not run.
            ASSERT_TRUE(uri.has_value()) << c.text;
            EXPECT_EQ(uri->toString().toStdString(), c.expected) << c.text;
            EXPECT_TRUE(uri->path().isEmpty() && !uri->hasQuery() && !uri->hasFragment()) << c.text;
        }
    }
}

// A stored address must come out the same whether its QUrl has the root path "/" or, as
// normalizeServerUri returns it, no path.
TEST(RemoteServerUri, StoredTextHasNoTrailingSlash) {
    EXPECT_EQ(remoteServerUrlText(QUrl(QStringLiteral("http://1.2.3.4:8000/"))), "http://1.2.3.4:8000");
    EXPECT_EQ(remoteServerUrlText(*normalizeServerUri(QStringLiteral("1.2.3.4"))), "http://1.2.3.4:8000");
}

// Touching the remote within 2 s gives 50 ms and within 5 s 100 ms, playing or not. After that a
// running track holds the delay at 200 ms. Without one it grows with the idle time: 500 up to 60
// s, 800 up to 180 s, 1500 up to 600 s, then 3000. Playback that ended less than 120 s ago also
// gives 200 at 5 s idle, but no longer at 61 s, where the row expects 800.
TEST(RemotePollDelay, FollowsInteractionAndPlayback) {
    constexpr std::int64_t s = 1000;
    // A million seconds, far beyond the 120 s during which ended playback still counts.
    constexpr std::int64_t longAgo = 1'000'000 * s;
    const struct {
        std::int64_t sinceInteraction;
        std::int64_t sincePlayback;
        bool playing;
        int expected;
    } cases[] = {
        {1900, longAgo, false, 50},      {1900, longAgo, true, 50},       {2000, longAgo, false, 100},
        {4900, longAgo, false, 100},     {4900, longAgo, true, 100},      {5000, longAgo, false, 500},
        {5000, longAgo, true, 200},      {5000, 119 * s, false, 200},     {5000, 120 * s, false, 500},
        {60 * s, longAgo, false, 500},   {61 * s, longAgo, false, 800},   {61 * s, 119 * s, false, 800},
        {61 * s, longAgo, true, 200},    {180 * s, longAgo, false, 800},  {181 * s, longAgo, false, 1500},
        {181 * s, longAgo, true, 200},   {600 * s, longAgo, false, 1500}, {601 * s, longAgo, false, 3000},
        {601 * s, 119 * s, false, 3000}, {601 * s, longAgo, true, 200},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nextPollDelay(c.sinceInteraction, c.sincePlayback, c.playing), c.expected)
            << "i=" << c.sinceInteraction << " p=" << c.sincePlayback << " playing=" << c.playing;
    }
}

// The limit is exclusive: 59'999 ms since the last touch still pulses, 60'000 does not. Playback
// overrides the idle time, here eleven minutes.
TEST(RemotePollDelay, HeartbeatsPulseOnlyWhileInUseOrPlaying) {
    EXPECT_TRUE(remoteHeartbeatPulses(0, false));
    EXPECT_TRUE(remoteHeartbeatPulses(59'999, false));
    EXPECT_FALSE(remoteHeartbeatPulses(60'000, false)) << "a minute untouched is idle";
    EXPECT_FALSE(remoteHeartbeatPulses(11 * 60'000, false));
    EXPECT_TRUE(remoteHeartbeatPulses(11 * 60'000, true)) << "something plays";
}

TEST(RemoteIdentity, IdIsTheSystemNameAndBase36Millis) {
    EXPECT_EQ(makeRemoteId(QStringLiteral("Windows"), 1'765'700'000'000), "windows-mj5g6vi8");
    // 35 is the highest single base 36 digit, hence "z"; the row above shows a capitalised system
    // name being lowered.
    EXPECT_EQ(makeRemoteId(QStringLiteral("linux"), 35), "linux-z");
    const QString own = makeRemoteId(1'765'700'000'000);
    EXPECT_TRUE(own.startsWith(QSysInfo::kernelType().toLower() + "-")) << own.toStdString();
    EXPECT_EQ(own, own.toLower());
    // Outer blanks do not make a name unusable, nor do they hide the refused "Android Remote"; a
    // name of blanks alone counts as empty.
    EXPECT_TRUE(remoteNameUsable(QStringLiteral(" Bank 2 ")));
    EXPECT_FALSE(remoteNameUsable(QStringLiteral(" Android Remote ")));
    EXPECT_FALSE(remoteNameUsable(QStringLiteral("   ")));
}

TEST(RemoteRequests, QueryValuesArriveUnchanged) {
    const QUrl server(QStringLiteral("http://127.0.0.2:8000"));
    // The name holds a non-ASCII letter, blanks and the characters "&", "+", "=" and "#", which
    // would split, alter or cut off a query if sent raw.
    const KvoRemoteRequestCaller caller{QStringLiteral("linux-abc"), QStringLiteral("Jürgen & Co + 1 = #2")};
    // The last argument is the marker of the previous poll; 0 means none, so last_ts is left out
    // altogether instead of being sent as 0.
    const KvoHttpRequest poll = remoteStatePollRequest(server, caller, 1765700000123, 0);
    EXPECT_EQ(poll.url.path(), "/api/state");
    // Split while still encoded: decoding first would turn the name's %26 into a separator and
    // break cname in two.
    const QUrlQuery query(poll.url.query(QUrl::FullyEncoded));
    EXPECT_EQ(query.queryItemValue("cname", QUrl::FullyDecoded), caller.remoteName);
    EXPECT_EQ(query.queryItemValue("cid", QUrl::FullyDecoded), caller.remoteId);
    EXPECT_EQ(query.queryItemValue("t"), "1765700000123");
    EXPECT_EQ(query.queryItemValue("native"), "1");
    EXPECT_FALSE(query.hasQueryItem("last_ts")) << "no marker before the first good poll";
    EXPECT_FALSE(query.hasQueryItem("heartbeat"));
    // What goes over the wire: "+" and "&" are escaped, never left to mean a blank or a new key.
    const QByteArray target = poll.url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    EXPECT_TRUE(target.contains("cname=J%C3%BCrgen%20%26%20Co%20%2B%201%20%3D%20%232"))
        << target.toStdString();
    EXPECT_EQ(poll.connectTimeoutMs, 5000);
    EXPECT_EQ(poll.responseTimeoutMs, 8000);
    EXPECT_EQ(poll.maxBodyBytes, kvoRemoteStateMaxBodyBytes);

    // With a marker, last_ts must keep its milliseconds; default stream formatting of the double
    // would round to six digits and lose them.
    const KvoHttpRequest later = remoteStatePollRequest(server, caller, 1, 1765700000.123);
    EXPECT_EQ(QUrlQuery(later.url.query(QUrl::FullyEncoded)).queryItemValue("last_ts"), "1765700000.123");

    // A heartbeat names the caller as a poll does, but adds heartbeat=1 and gives up sooner: 4 s
    // to connect and 5 s for the answer, against 5 s and 8 s.
    const KvoHttpRequest heartbeat = remoteHeartbeatRequest(server, caller, 5);
    const QUrlQuery beat(heartbeat.url.query(QUrl::FullyEncoded));
    EXPECT_EQ(beat.queryItemValue("heartbeat"), "1");
    EXPECT_EQ(beat.queryItemValue("cname", QUrl::FullyDecoded), caller.remoteName);
    EXPECT_EQ(heartbeat.connectTimeoutMs, 4000);
    EXPECT_EQ(heartbeat.responseTimeoutMs, 5000);

    // The whole address is compared, so this also proves that the teams request has no query and
    // names no caller.
    const KvoHttpRequest teams = remoteTeamsRequest(server);
    EXPECT_EQ(teams.url.toString(), "http://127.0.0.2:8000/api/teams");
    EXPECT_EQ(teams.maxBodyBytes, kvoRemoteStateMaxBodyBytes);
}

// Neither an exponent nor a padded fraction may appear: 1e21 is written out with all its zeros,
// and 1765700000.0 loses its ".0".
TEST(RemoteRequests, MarkersArePlainDecimals) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1765700000.123, "1765700000.123"},
        {1765700000.0, "1765700000"},
        {0.5, "0.5"},
        {1e21, "1000000000000000000000"},
        {12, "12"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(remoteMarkerText(c.value).toStdString(), c.text);
    }
}

TEST(RemoteRequests, PostsCarryTheCallerAndLetTheCallerWin) {
    const QUrl server(QStringLiteral("http://127.0.0.2:8000"));
    const KvoRemoteRequestCaller caller{QStringLiteral("linux-abc"), QStringLiteral("Bank")};
    // The body brings its own cname, which must replace the remote name "Bank"; cid is not in the
    // body and is filled in from the caller.
    const KvoHttpRequest post = remoteJsonPostRequest(server, QStringLiteral("/api/host_name"), caller,
                                                      KvoJson{{"hostName", "Halle"}, {"cname", "Andere"}});
    EXPECT_EQ(post.method, "POST");
    // Compared as text, so the order of the keys counts: they come out alphabetically, although
    // hostName was given first.
    EXPECT_EQ(post.body, R"({"cid":"linux-abc","cname":"Andere","hostName":"Halle"})");
    EXPECT_EQ(post.connectTimeoutMs, 2000);
    EXPECT_EQ(post.responseTimeoutMs, 3000);
    const KvoHttpRequest bye = remoteDisconnectRequest(server, caller, 1700000000123);
    EXPECT_EQ(bye.url.path(), "/api/remote_disconnect");
    // Here native is a JSON true, not the "1" of the poll query, and sentAt is a whole number of
    // milliseconds.
    EXPECT_EQ(bye.body, R"({"cid":"linux-abc","cname":"Bank","native":true,"sentAt":1700000000123})");
}

} // namespace
