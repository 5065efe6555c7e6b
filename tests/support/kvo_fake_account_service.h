#pragma once

// An account service for tests of its users: available, signed out, its actions confirm without a
// backend, and a test raises password-recovery requests itself.

#include "settings/account/kvo_account_service.h"

class KvoFakeAccountService : public KvoAccountService {
public:
    bool isAvailable() const override { return true; }
    bool hasPendingPasswordRecovery() const override { return pending; }
    bool consumePasswordRecoveryRequest() override { return std::exchange(pending, false); }
    void raiseRecovery() {
        pending = true;
        Q_EMIT passwordRecoveryRequests();
    }

    QCoro::Task<KvoAccountSnapshot> load() override { co_return KvoAccountSnapshot::signedOut(); }
    QCoro::Task<> signOut() override { co_return; }
    QCoro::Task<KvoAccountActionResult> signIn(QString, QString) override { co_return done(); }
    QCoro::Task<KvoAccountActionResult> signInWithGoogle() override { co_return done(); }
    QCoro::Task<KvoAccountActionResult> signInWithApple() override { co_return done(); }
    QCoro::Task<KvoAccountActionResult> linkGoogleIdentity() override { co_return done(); }
    QCoro::Task<KvoAccountActionResult> linkAppleIdentity() override { co_return done(); }
    QCoro::Task<KvoAccountActionResult> requestPasswordReset(QString) override { co_return done(); }
    QCoro::Task<KvoAccountActionResult> updatePassword(QString) override { co_return done(); }
    QCoro::Task<KvoAccountActionResult> createClubWorkspace(QString) override { co_return done(); }
    QCoro::Task<KvoAccountActionResult> addClubMember(QString, QString, QString) override { co_return done(); }

    bool pending = false;

private:
    static KvoAccountActionResult done() { return {QStringLiteral("ok")}; }
};
