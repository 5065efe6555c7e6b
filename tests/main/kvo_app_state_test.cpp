/*
 * These tests follow the app's start: attaching queues the read of the stored mode on the event
 * loop, and a password recovery request may open its route once that mode is loaded and the
 * navigator is ready. Two kinds of time are kept apart: processEvents() lets the load happen,
 * while the fake clock drives the 350 ms recovery checks. The role selection layout is checked
 * separately as a pure calculation from window sizes.
 */
#include "kvo_fake_account_service.h"
#include "kvo_fake_clock.h"
#include "main/kvo_app_mode.h"
#include "main/kvo_app_state.h"
#include "main/kvo_role_selection_layout.h"
#include "store/kvo_preferences.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The member order matters. The state is built from the folder's preferences, the account and the
// clock, and the spy needs the state; destruction runs backwards, so nothing goes away while a
// later member still refers to it.
class AppStateTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    KvoPreferences preferences{folder.filePath(QStringLiteral("prefs.json"))};
    KvoFakeAccountService account;
    KvoFakeClock clock;
    KvoAppState state{preferences, account, clock};
    QSignalSpy routes{&state, &KvoAppState::passwordRecoveryRouteRequested};

    // Also checks that attach() does not load the mode at once: it is still unloaded until the
    // event loop has run.
    void attachAndLoad() {
        state.setNavigatorReady(true);
        state.attach();
        EXPECT_FALSE(state.modeLoaded());
        QCoreApplication::processEvents();
        EXPECT_TRUE(state.modeLoaded());
    }
    std::optional<QString> storedMode() const {
        return preferences.getString(QStringLiteral("kvo_app_mode"));
    }
};

TEST(KvoAppMode, StorageTextsAreExact) {
    EXPECT_EQ(kvoAppModeFromStorage(QStringLiteral("player")), KvoAppMode::player);
    EXPECT_EQ(kvoAppModeFromStorage(QStringLiteral("remote")), KvoAppMode::remote);
    EXPECT_EQ(kvoAppModeFromStorage(QStringLiteral("Player")), std::nullopt);
    EXPECT_EQ(kvoAppModeFromStorage(QStringLiteral("")), std::nullopt);
    EXPECT_EQ(kvoAppModeFromStorage(std::nullopt), std::nullopt);
    EXPECT_EQ(kvoAppModeText(KvoAppMode::player), QStringLiteral("KvoAppMode.player"));
    EXPECT_EQ(kvoDeviceRoleText(KvoDeviceRole::remote), QStringLiteral("KvoDeviceRole.remote"));
}

TEST_F(AppStateTest, StoredModeIsReadAfterAttaching) {
    preferences.setString(QStringLiteral("kvo_app_mode"), QStringLiteral("remote"));
    attachAndLoad();
    EXPECT_EQ(state.mode(), KvoAppMode::remote);
}

// The queued read is still waiting when the state detaches, so it must notice this when it runs
// and leave the mode alone.
TEST_F(AppStateTest, ALoadAfterDetachingChangesNothing) {
    preferences.setString(QStringLiteral("kvo_app_mode"), QStringLiteral("player"));
    state.attach();
    state.detach();
    QCoreApplication::processEvents();
    EXPECT_FALSE(state.modeLoaded());
    EXPECT_EQ(state.mode(), std::nullopt);
}

TEST_F(AppStateTest, SelectModeStoresOrRemovesAndSwitchesAtOnce) {
    attachAndLoad();
    EXPECT_EQ(state.mode(), std::nullopt);
    state._selectMode(KvoAppMode::player, true);
    EXPECT_EQ(storedMode(), QStringLiteral("player"));
    EXPECT_EQ(state.mode(), KvoAppMode::player);
    // Choosing without remembering removes the earlier stored choice; otherwise the next start
    // would go back to player.
    state._selectMode(KvoAppMode::remote, false);
    EXPECT_EQ(storedMode(), std::nullopt);
    EXPECT_EQ(state.mode(), KvoAppMode::remote);
    // Forgetting removes the key only; the page on screen stays.
    state._selectMode(KvoAppMode::remote, true);
    state._forgetMode();
    EXPECT_EQ(storedMode(), std::nullopt);
    EXPECT_EQ(state.mode(), KvoAppMode::remote);
    EXPECT_TRUE(state.modeLoaded());
}

// The checks fall due at 350 and 700 ms and find no mode, so the next is at 1050 ms. Loading the
// mode takes no fake time, which is why 349 ms more, at 1049, gives nothing and one more opens the
// route.
TEST_F(AppStateTest, PendingRecoveryOpensOnce350msAfterTheModeIsLoaded) {
    account.pending = true;
    state.setNavigatorReady(true);
    state.attach();
    // The mode is not loaded yet: the check repeats every 350 ms.
    clock.advance(350);
    clock.advance(350);
    EXPECT_EQ(routes.count(), 0);
    EXPECT_TRUE(state.recoveryCheckPending());
    QCoreApplication::processEvents();
    ASSERT_TRUE(state.modeLoaded());
    clock.advance(349);
    EXPECT_EQ(routes.count(), 0);
    clock.advance(1);
    EXPECT_EQ(routes.count(), 1);
    EXPECT_TRUE(state.recoveryRouteOpen());
    clock.advance(5000);
    EXPECT_EQ(routes.count(), 1);
}

TEST_F(AppStateTest, ARequestWhileTheRouteIsOpenWaitsForTheNextEvent) {
    attachAndLoad();
    account.raiseRecovery();
    clock.advance(350);
    ASSERT_EQ(routes.count(), 1);
    // The second request is neither dropped nor opened on top: it stays pending in the account.
    // Closing the route does not start a check, so a further event is needed to open it again.
    account.raiseRecovery();
    clock.advance(350);
    EXPECT_EQ(routes.count(), 1);
    EXPECT_TRUE(account.pending);
    state.recoveryRouteClosed();
    clock.advance(1000);
    EXPECT_EQ(routes.count(), 1);
    account.raiseRecovery();
    clock.advance(350);
    EXPECT_EQ(routes.count(), 2);
}

TEST_F(AppStateTest, DetachingCancelsTheCheckAndTheSubscription) {
    attachAndLoad();
    state.detach();
    EXPECT_FALSE(state.recoveryCheckPending());
    // Raised after detaching: neither a check left over from before nor the account's event may
    // open a route now.
    account.raiseRecovery();
    clock.advance(1000);
    EXPECT_EQ(routes.count(), 0);
}

TEST(RoleSelectionLayout, ScaleAndWhatShows) {
    struct Case {
        double w, h;
        bool landscape;
        double scale;
        bool subtitle, description, note, hint;
    };
    // The scale is the tighter of the width and height ratios, held between 0.72 and 1.06. At 300
    // x 500 even the full width gives 300 / 430 = 0.698, so 0.72 applies; at 1280 x 720 the width
    // ratio 1244 / 1180 = 1.054 is just below the upper bound.
    const Case table[] = {
        // 430 x 760: usable 410 x 740, scale min(0.953, 0.974).
        {430, 760, false, 410.0 / 430, true, true, false, true},
        {1000, 1400, false, 1.06, true, true, true, true},
        {300, 500, false, 0.72, true, false, false, true},
        {1280, 720, true, std::min(1244.0 / 1180, 684.0 / 470) > 1.06 ? 1.06 : 1244.0 / 1180, true, false,
         false, false},
        {900, 420, true, 864.0 / 1180, false, false, false, false},
        {1150, 480, true, 1114.0 / 1180, false, false, false, false},
        {760, 760, false, 740.0 / 760, true, true, false, true},
    };
    for (const Case& c : table) {
        const KvoRoleSelectionLayout l = kvoRoleSelectionLayout(c.w, c.h);
        EXPECT_EQ(l.landscape, c.landscape) << c.w << "x" << c.h;
        EXPECT_NEAR(l.scale, c.scale, 1e-9) << c.w << "x" << c.h;
        EXPECT_EQ(l.showSubtitle, c.subtitle) << c.w << "x" << c.h;
        EXPECT_EQ(l.showDescription, c.description) << c.w << "x" << c.h;
        EXPECT_EQ(l.showNote, c.note) << c.w << "x" << c.h;
        EXPECT_EQ(l.showRememberHint, c.hint) << c.w << "x" << c.h;
        EXPECT_LE(l.cardWidth, std::max(c.w - 2 * l.margin, 1.0) + 1e-9);
    }
    // The card never exceeds the usable width, even where the lower scale bound would.
    EXPECT_DOUBLE_EQ(kvoRoleSelectionLayout(200, 500).cardWidth, 180);
    // A window without any size still gives a card width of 1, so the width never reaches zero or
    // below here.
    EXPECT_DOUBLE_EQ(kvoRoleSelectionLayout(0, 0).cardWidth, 1);
}

} // namespace
