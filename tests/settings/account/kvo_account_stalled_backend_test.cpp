// The account over a backend whose answers stall, as a broken proxy's can: the head of the answer,
// "Content-Length: 500", one byte of the body and then nothing, on connections that stay open. Then
// the backend heals (the stand-in listens on the port again) while those answers still hang. Time
// is the fake clock's, so the stalled answers end at the HTTP client's stall time-out.
#include "kvo_account_fixture.h"
#include "kvo_dripping_server.h"

#include "settings/account/kvo_account_settings_page_state.h"
#include "settings/account/kvo_account_status_pill_state.h"
#include "settings/account/kvo_legal_links.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// Takes the stand-in's port over with answers that stall, until heal().
class StalledBackend {
public:
    explicit StalledBackend(AccountFixture& f) : m_f(f), m_port(f.mock.port()) {
        f.mock.stop();
        m_server = std::make_unique<KvoDrippingServer>(f.clock, QStringLiteral("127.0.0.1"), m_port);
        m_server->answerStart = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 500\r\n\r\n[";
        m_server->setDripping(false);
    }
    // The stand-in answers new connections again; the stalled ones stay as they are.
    void heal() {
        m_server->stopListening();
        EXPECT_TRUE(m_f.mock.start(m_port));
    }
    // Requests that got a stalled answer.
    qsizetype stalled() const { return m_server->targets.size(); }
    int stalledTo(const QByteArray& path) const { return m_server->requestsTo(path); }

private:
    AccountFixture& m_f;
    const quint16 m_port;
    std::unique_ptr<KvoDrippingServer> m_server;
};

// Lets the fake time pass, with the loopback traffic keeping pace.
void letTimePass(KvoFakeClock& clock, int ms) {
    kvoAdvanceUntil(clock, ms, [] { return false; });
}

struct Loaded {
    std::optional<KvoAccountSnapshot> snapshot;
};

// Starts a load; the result lands in what it returns (which outlives a test that gives up early).
std::shared_ptr<Loaded> startLoad(KvoAccountService& service) {
    auto loaded = std::make_shared<Loaded>();
    [](KvoAccountService& from, std::shared_ptr<Loaded> out) -> QCoro::Task<> {
        KvoAccountSnapshot snapshot = co_await from.load();
        out->snapshot = std::move(snapshot);
    }(service, loaded);
    return loaded;
}

// A read that hangs is shared only while it is young: a caller that comes after the backend healed
// reads anew and gets the account, while the hanging read's own callers get the offline account
// when its stall runs out; that late end leaves the new read's sharing in place.
TEST(AccountStalledBackend, AHangingReadIsNotJoinedOnceItIsOld) {
    AccountFixture f;
    KvoSupabaseAccountService& service = f.startService();
    f.signIn();
    StalledBackend backend(f);
    const auto first = startLoad(service);
    const auto alongside = startLoad(service);
    ASSERT_TRUE(kvoAdvanceUntil(f.clock, 1000, [&] { return backend.stalled() > 0; }));
    backend.heal();
    letTimePass(f.clock, KvoSupabaseAccountService::loadShareMs);
    EXPECT_EQ(backend.stalled(), 1) << "callers at the same moment share one read";
    ASSERT_FALSE(first->snapshot);

    const auto later = startLoad(service);
    ASSERT_TRUE(kvoAdvanceUntil(f.clock, 1000, [&] { return later->snapshot.has_value(); }))
        << "the later caller waits for the hanging read";
    EXPECT_EQ(later->snapshot->state, KvoAccountState::signedIn);
    EXPECT_FALSE(later->snapshot->offline);
    EXPECT_EQ(later->snapshot->displayName, QStringLiteral("Anna"));
    EXPECT_FALSE(first->snapshot) << "still hanging";

    ASSERT_TRUE(kvoAdvanceUntil(f.clock, 15000, [&] { return first->snapshot && alongside->snapshot; }));
    EXPECT_TRUE(first->snapshot->offline);
    EXPECT_TRUE(alongside->snapshot->offline);
    const auto last = startLoad(service);
    ASSERT_TRUE(kvoAdvanceUntil(f.clock, 1000, [&] { return last->snapshot.has_value(); }));
    EXPECT_FALSE(last->snapshot->offline);
    EXPECT_EQ(backend.stalled(), 1);
}

// The page's reload hangs; the backend heals. Sign-out works at once, and the hanging reload's late
// answer (the account offline, as it was read before the sign-out) changes neither the page nor the
// pill.
TEST(AccountStalledBackend, SignOutWorksWhileALoadHangs) {
    AccountFixture f;
    KvoSupabaseAccountService& service = f.startService();
    f.signIn();
    KvoAccountSettingsPageState page(
        KvoAccountPageDeps{&service, f.clock, f.opener, KvoLegalLinks::fromWebsite(QString()), nullptr}, false);
    KvoAccountStatusPillState pill;
    pill.setService(&service);
    ASSERT_TRUE(kvoAdvanceUntil(f.clock, 5000, [&] { return !page.busy() && pill.loaded(); }));
    ASSERT_EQ(page.view(), QStringLiteral("signedIn"));

    StalledBackend backend(f);
    page._reload();
    ASSERT_TRUE(kvoAdvanceUntil(f.clock, 1000, [&] { return backend.stalled() > 0; }));
    backend.heal();
    ASSERT_TRUE(page.busy());
    EXPECT_TRUE(page.signOutEnabled());
    page._signOut();
    ASSERT_TRUE(kvoAdvanceUntil(f.clock, 2000, [&] { return page.hasMessage() && !page.busy(); }))
        << "the sign-out waits for the reload";
    EXPECT_EQ(page.view(), QStringLiteral("signIn"));
    EXPECT_EQ(page.message(), QStringLiteral("Abgemeldet."));
    EXPECT_FALSE(f.client().hasSession());
    EXPECT_FALSE(f.storedSession());
    EXPECT_EQ(f.mock.requestsTo("/auth/v1/logout").size(), 1);
    ASSERT_TRUE(kvoAdvanceUntil(f.clock, 2000, [&] { return pill.label() == QStringLiteral("Nicht angemeldet"); }))
        << pill.label().toStdString();

    // The stalled answer runs out.
    letTimePass(f.clock, 15000);
    EXPECT_EQ(page.view(), QStringLiteral("signIn"));
    EXPECT_EQ(page.message(), QStringLiteral("Abgemeldet."));
    EXPECT_FALSE(page.busy());
    EXPECT_EQ(pill.label(), QStringLiteral("Nicht angemeldet"));
    page.close();
}

// A refresh of the session whose answer stalls ends at the stall time-out, keeps the session (the
// backend may not have taken the refresh token) and leaves the next tick's refresh free to run.
TEST(AccountStalledBackend, AStalledRefreshDoesNotStopTheLaterOnes) {
    AccountFixture f;
    f.mock.setExpiresIn(90);
    f.startService();
    f.signIn();
    const QString signedIn = f.storedSession().value_or(QString());
    StalledBackend backend(f);
    // 90 s of life: the tick after 30 s finds less than a minute left.
    ASSERT_TRUE(kvoAdvanceUntil(
        f.clock, 45000, [&] { return backend.stalledTo("/auth/v1/token") > 0; }, 500));
    backend.heal();
    ASSERT_TRUE(kvoAdvanceUntil(
        f.clock, 40000, [&] { return f.storedSession() != signedIn && f.storedSession().has_value(); }, 500));
    EXPECT_EQ(f.mock.requestsTo("/auth/v1/token").size(), 1);
    EXPECT_TRUE(f.client().hasSession());
}

} // namespace
