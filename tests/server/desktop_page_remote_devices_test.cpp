// The host's devices dialog against the page's real server on the test port, the remote commands
// that open and close the control center, and the host's own links.
#include "kvo_raw_http_client.h"
#include "kvo_task_wait.h"
#include "kvo_test_page.h"

#include "control_center/kvo_remote_devices_dialog_state.h"
#include "server/kvo_host_server.h"
#include "util/kvo_network_env.h"

#include <QDesktopServices>
#include <QHostAddress>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Takes the URLs the page opens instead of the system's browser.
class RemoteDevicesUrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    // QDesktopServices finds this slot by its name at run time, so the name and the single QUrl
    // parameter must stay in step with the "open" string given to setUrlHandler.
    void open(const QUrl& url) { urls.append(url); }
};

// Each test gets its own page with a freshly started server. TearDown stops the server even when
// SetUp fails or the test has already stopped it, so _stopServer must cope with nothing running.
class RemoteDevicesPage : public ::testing::Test {
protected:
    void SetUp() override {
        kvoWait(t.page->hostServer()._startServer(true));
        // A fatal failure here makes GoogleTest skip the test body, so no test sends requests to a
        // server that did not start.
        ASSERT_TRUE(t.page->_serverRuns()) << t.page->_logs.join(QLatin1Char('\n')).toStdString();
        port = kvoServerPort();
    }
    void TearDown() override { kvoWait(t.page->hostServer()._stopServer()); }

    // Sends one request over a connection of its own and returns the parsed body. A missing
    // response is recorded as a failure but doesn't end the test; that case and unparsable JSON
    // both give a default KvoJson, which the caller's comparison then has to catch.
    KvoJson request(const char* method, const QByteArray& target, const QByteArray& body = {}) {
        RawHttpClient client(port);
        client.send(
            rawRequest(method, target, body.isEmpty() ? "" : "Content-Type: application/json\r\n", body));
        const std::optional<RawResponse> response = client.read();
        EXPECT_TRUE(response.has_value()) << target.toStdString();
        const KvoJsonResult parsed = kvoParseJson(response ? response->body : QByteArray());
        return parsed.ok() ? *parsed.value : KvoJson();
    }

    // Searches all log lines joined together, so a negative check covers everything the page has
    // logged so far, not just the last step.
    bool logged(const QString& text) const { return t.page->_logs.join(QLatin1Char('\n')).contains(text); }

    KvoTestPage t;
    quint16 port = 0;
};

TEST_F(RemoteDevicesPage, TheDialogMakesARemoteMasterAndFollowerThroughTheOwnServer) {
    ASSERT_NE(port, 8000) << "the test runs on a port of its own";
    // This poll introduces the tablet to the server under its cid and cname. Without it the dialog
    // would have no device to list.
    request("GET", "/api/state?cid=abcdefghijkl&cname=Tablet");

    KvoRemoteDevicesDialogState* dialog = nullptr;
    QObject::connect(t.page.get(), &KorvantoDesktopPageState::remoteDevicesDialogRequested, t.page.get(),
                     [&](KvoRemoteDevicesDialogState* state) { dialog = state; });
    kvoWait(t.page->_controlCenter->_openRemoteDevicesDialog());
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->devices().size(), 1);
    // A copy, because toggling may replace the dialog's list. It keeps the state from before the
    // toggle, with master() false.
    const KvoRemoteDeviceInfo tablet = dialog->devices().first();
    EXPECT_EQ(tablet.name, QStringLiteral("Tablet"));
    EXPECT_TRUE(tablet.online);
    EXPECT_FALSE(tablet.master());

    kvoWait(dialog->_toggleMaster(tablet));
    EXPECT_EQ(request("GET", "/api/state?cid=abcdefghijkl")["remoteRole"], "master");
    EXPECT_TRUE(logged(QStringLiteral("Tablet als Master-Remote gesetzt")));
    EXPECT_EQ(t.page->hostServer().masterRemoteId(), QStringLiteral("abcdefghijkl"));
    ASSERT_EQ(dialog->devices().size(), 1);
    EXPECT_TRUE(dialog->devices().first().master());
    EXPECT_EQ(dialog->message().toString(), QStringLiteral("Tablet: aktuelle IP 127.0.0.1."));

    // Passes the entry from the updated list, not the old copy: this one reports master() true, so
    // the same call now takes the role away.
    kvoWait(dialog->_toggleMaster(dialog->devices().first()));
    EXPECT_EQ(request("GET", "/api/state?cid=abcdefghijkl")["remoteRole"], "follower");
    EXPECT_TRUE(logged(QStringLiteral("Tablet ist kein Master-Remote mehr")));
    EXPECT_TRUE(t.page->hostServer().masterRemoteId().isEmpty());
    dialog->dismiss();
}

TEST_F(RemoteDevicesPage, WithTheServerStoppedTheDialogOpensEmptyAndSendsNothing) {
    kvoWait(t.page->hostServer()._stopServer());
    KvoRemoteDevicesDialogState* dialog = nullptr;
    QObject::connect(t.page.get(), &KorvantoDesktopPageState::remoteDevicesDialogRequested, t.page.get(),
                     [&](KvoRemoteDevicesDialogState* state) { dialog = state; });
    kvoWait(t.page->_controlCenter->_openRemoteDevicesDialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->devices().isEmpty());
    // The id "x" is not in the empty list, so the refresh ends in the not-found message.
    kvoWait(dialog->_refresh(KvoRemoteDeviceInfo{.id = "x", .name = "Handy"}));
    EXPECT_EQ(dialog->message().toString(), QStringLiteral("Handy wurde nicht mehr gefunden."));
    kvoWait(t.page->controlCenter()->_setRemoteMaster(KvoRemoteDeviceInfo{.id = "x", .name = "Handy"}, true));
    // Both the line for granting the role and the one for removing it contain "Master-Remote", so
    // this one check rules out either.
    EXPECT_FALSE(logged(QStringLiteral("Master-Remote")));
    dialog->dismiss();
}

TEST_F(RemoteDevicesPage, RemoteCommandsOpenAndCloseTheControlCenter) {
    KvoControlCenter& center = *t.page->controlCenter();
    EXPECT_EQ(request("POST", "/api/cmd", R"({"action":"open_control_center","cid":"r1"})")["ok"], true);
    EXPECT_TRUE(center.isOpen());
    // Tab 1 serves as a marker: a sheet that was rebuilt or reset by the second open would lose
    // it.
    center.setSelectedTab(1);
    // The menu and the command together show one sheet: the second request leaves it as it is.
    t.page->_openControlCenter();
    request("POST", "/api/cmd", R"({"action":"open_control_center"})");
    EXPECT_EQ(center.selectedTab(), 1);
    request("POST", "/api/cmd", R"({"action":"close_control_center"})");
    EXPECT_FALSE(center.isOpen());
    EXPECT_FALSE(logged(QStringLiteral("Unbekannter Remote-Befehl")));
    // Closing a closed control center does nothing.
    request("POST", "/api/cmd", R"({"action":"close_control_center"})");
    EXPECT_FALSE(center.isOpen());
}

TEST_F(RemoteDevicesPage, TheHostsOwnLinksUseThePortTheServerIsBoundTo) {
    RemoteDevicesUrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    t.page->_openControlCenter();
    t.page->controlCenter()->onOpenLocalView();
    t.page->controlCenter()->onOpenSyncDebug();
    // Unregistered before the first assertion, since a failing ASSERT returns at once and would
    // leave the handler pointing at a destroyed catcher.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    ASSERT_EQ(catcher.urls.size(), 2);
    const char* const paths[] = {"/", "/api/sync_debug"};
    for (int i = 0; i < 2; ++i) {
        const QUrl& url = catcher.urls[i];
        // QUrl::port() gives -1 when a URL names no port, so a link that leaves it out fails too.
        EXPECT_EQ(url.port(), port) << url.toString().toStdString();
        EXPECT_TRUE(QHostAddress(url.host()).isLoopback()) << url.toString().toStdString();
        EXPECT_EQ(url.path(), QString::fromUtf8(paths[i]));
    }
}

} // namespace

#include "control_center/kvo_control_center.h"
#include "desktop_page_remote_devices_test.moc"
