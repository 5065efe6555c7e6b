// The account pill's own copy of the account: reloads on changes and on the account page's close,
// only the newest reload stores, and a failed load shows the account as unavailable.
#include "kvo_fake_account_service.h"

#include "settings/account/kvo_account_status_pill_state.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

KvoAccountSnapshot pillSignedIn(const char* name) {
    KvoAccountSnapshot snapshot;
    snapshot.state = KvoAccountState::signedIn;
    snapshot.userId = QStringLiteral("u-1");
    snapshot.email = QStringLiteral("coach@example.test");
    snapshot.displayName = QString::fromLatin1(name);
    return snapshot;
}

class AccountPill : public ::testing::Test {
protected:
    void TearDown() override {
        // The pill is local to the test body and gone by now. Loads still held are answered with a
        // failure while the service is alive, and the event turn afterwards lets whatever was
        // waiting on them finish before the fixture is destroyed.
        for (const auto& held : std::as_const(service.heldLoads)) {
            held->complete(std::nullopt);
        }
        QCoreApplication::processEvents();
    }
    KvoFakeAccountService service;
};

TEST_F(AccountPill, OnlyTheNewestOfOverlappingReloadsStores) {
    service.holdLoads = true;
    KvoAccountStatusPillState pill;
    pill.setService(&service);
    EXPECT_EQ(pill.label(), QStringLiteral("Account wird geprüft"));
    EXPECT_EQ(pill.action(), QStringLiteral("Verwalten"));
    service.raiseChange();
    service.raiseChange();
    QCoreApplication::processEvents();
    // One load comes from setService and one from each of the two changes, so changes raised close
    // together are not merged. The three stay open together, which lets the test answer them in
    // reverse order.
    ASSERT_EQ(service.heldLoads.size(), 3);
    service.completeLoad(2, pillSignedIn("Zweite"));
    EXPECT_EQ(pill.label(), QStringLiteral("Angemeldet: Zweite"));
    EXPECT_TRUE(pill.collapsible());
    service.completeLoad(1, pillSignedIn("Erste"));
    service.completeLoad(0, KvoAccountSnapshot::signedOut());
    EXPECT_EQ(pill.label(), QStringLiteral("Angemeldet: Zweite")) << "overtaken reloads store nothing";
}

TEST_F(AccountPill, AFailedLoadShowsTheAccountAsUnavailable) {
    service.holdLoads = true;
    KvoAccountStatusPillState pill;
    pill.setService(&service);
    service.completeLoad(0, std::nullopt);
    EXPECT_EQ(pill.label(), QStringLiteral("Account nicht verfügbar"));
    EXPECT_EQ(pill.tooltip(), QStringLiteral("Account-Status konnte nicht geladen werden: Ladefehler"));
    EXPECT_FALSE(pill.collapsible());
    // The next change tries again.
    service.raiseChange();
    QCoreApplication::processEvents();
    // Answered loads keep their place in heldLoads, so the second load is index 1 even though
    // index 0 is complete.
    service.completeLoad(1, KvoAccountSnapshot::signedOut());
    EXPECT_EQ(pill.label(), QStringLiteral("Nicht angemeldet"));
    EXPECT_EQ(pill.action(), QStringLiteral("Anmelden"));
}

TEST_F(AccountPill, TheClosedAccountPageReloadsOnceAndAGonePillStoresNothing) {
    auto pill = std::make_unique<KvoAccountStatusPillState>();
    pill->setService(&service);
    EXPECT_EQ(service.loads, 1);
    pill->accountPageClosed();
    // The reload starts inside accountPageClosed, before any event runs. The event turn below
    // shows that no second one was queued.
    EXPECT_EQ(service.loads, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(service.loads, 2);

    // The first two loads were not held, so the third load overall is index 0 of the held ones. It
    // is still open when the pill is destroyed, and answering it must not touch the pill.
    service.holdLoads = true;
    pill->_reload();
    pill.reset();
    service.completeLoad(0, pillSignedIn("Weg"));
    service.raiseChange();
    QCoreApplication::processEvents();
    EXPECT_EQ(service.loads, 3) << "no reload after the pill went";
}

} // namespace
