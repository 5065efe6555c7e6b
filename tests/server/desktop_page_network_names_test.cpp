// Names and ids that other devices send, through the page: the host name route, the remotes
// registry behind the state document, and the power dialog's source. Each is stored cleaned and
// bounded, however long or odd what arrived.
#include "kvo_lan_request.h"
#include "kvo_raw_http_client.h"
#include "kvo_task_wait.h"
#include "kvo_test_page.h"

#include "server/kvo_display_name.h"
#include "server/kvo_host_server.h"
#include "server/kvo_http_server_response.h"
#include "util/kvo_network_env.h"

#include <gtest/gtest.h>

namespace {

// The registry keeps at most this many remotes.
constexpr std::size_t registryCapacity = 512;

} // namespace

TEST(DesktopPageNetworkNames, HostNameRouteStoresTheNameCleanedAndCapped) {
    KvoTestPage t;
    t.page->hostServer().adoptHostName(QStringLiteral("Matte 3"));
    kvoWait(t.page->hostServer()._startServer(true));
    ASSERT_TRUE(t.page->_serverRuns());
    struct Case {
        const char* what;
        QByteArray body;
        QString stored;
    };
    const Case cases[] = {
        {"controls and an override", R"({"name":"A\nB\u0000C\u202eD"})", QStringLiteral("A BCD")},
        {"sixty thousand characters", R"({"hostName":")" + QByteArray(60'000, 'h') + R"("})",
         QString(kvoHostNameMaxLength, QLatin1Char('h'))},
        {"nothing left after cleaning changes nothing", R"({"name":"\u202e\n\t "})",
         QString(kvoHostNameMaxLength, QLatin1Char('h'))},
        {"markup is kept as text", R"({"name":"<b>Blau</b>"})", QStringLiteral("<b>Blau</b>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawHttpClient client(kvoServerPort());
        client.send(rawRequest("POST", "/api/host_name", "Content-Type: application/json\r\n", c.body));
        const std::optional<RawResponse> response = client.read();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(kvoParseJson(response->body).value.value_or(KvoJson())["hostName"], kvoToUtf8(c.stored));
        EXPECT_EQ(t.page->hostServer().hostName(), c.stored);
        EXPECT_EQ(t.preferences->getString(QStringLiteral("kvo_host_name")), c.stored);
    }
    kvoWait(t.page->hostServer()._stopServer());

    // The host's own editor and a name stored before names were bounded get the same treatment.
    kvoWait(t.page->hostServer()._setHostName(QStringLiteral("\u202eNeu\nName ")));
    EXPECT_EQ(t.page->hostServer().hostName(), QStringLiteral("Neu Name"));
    t.preferences->setString(QStringLiteral("kvo_host_name"),
                             QStringLiteral("Alt\u2066") + QString(500, QLatin1Char('a')));
    EXPECT_EQ(t.page->hostServer()._loadOrCreateHostName(),
              QStringLiteral("Alt") + QString(kvoHostNameMaxLength - 3, QLatin1Char('a')));
}

// Before the registry was bounded, 256 ids of 60,000 characters made every state document 15 MB.
TEST(DesktopPageNetworkNames, ManyLongRemoteIdsKeepTheStateDocumentSmall) {
    KvoTestPage t;
    const qsizetype emptyDocument = t.page->hostServer()._nativeStateDocumentText(QString()).size();
    constexpr int registrations = static_cast<int>(registryCapacity) + 100;
    for (int i = 0; i < registrations; ++i) {
        const QByteArray id = QByteArray::number(i).rightJustified(4, '0') + QByteArray(60'000, 'x');
        t.page->hostServer()._registerNativeRemote(
            kvoLanRequest("GET", "/api/state", "cid=" + id + "&cname=" + QByteArray(60'000, 'n')));
        t.clock.advance(1);
    }
    const QByteArray document = t.page->hostServer()._nativeStateDocumentText(QString());
    const KvoJson remotes = kvoParseJson(document).value.value_or(KvoJson())["remotes"];
    ASSERT_EQ(remotes.size(), registryCapacity);
    for (const KvoJson& remote : remotes) {
        EXPECT_EQ(remote["id"].get<std::string>().size(),
                  static_cast<std::size_t>(kvoRemoteIdentityMaxLength));
        EXPECT_EQ(remote["name"].get<std::string>().size(),
                  static_cast<std::size_t>(kvoRemoteIdentityMaxLength));
    }
    // Each entry: the capped id and name, and the short fixed keys.
    EXPECT_LT(document.size(), emptyDocument + static_cast<qsizetype>(registryCapacity) * 512)
        << document.size();
    EXPECT_LE(t.page->hostServer().remoteOnlineCount(), static_cast<int>(registryCapacity));
}

TEST(DesktopPageNetworkNames, PowerDialogSourceIsCleanedAndCapped) {
    KvoTestPage t;
    QByteArray body = R"({"action":"open","cname":"\u202eHandy\n)";
    for (int i = 0; i < 60; ++i) {
        body += "<br>";
    }
    body += R"(<img src=http://127.0.0.1:1/x>"})";
    t.page->hostServer()._applyPowerDialogRoute(kvoLanRequest("POST", "/api/power_dialog", {}, body));
    EXPECT_TRUE(t.page->hostServer().powerDialogOpen());
    const QString source = t.page->hostServer().powerDialogSource();
    EXPECT_EQ(source.size(), kvoRemoteIdentityMaxLength);
    EXPECT_TRUE(source.startsWith(QStringLiteral("Handy <br><br>"))) << source.toStdString();
}
