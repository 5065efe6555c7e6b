#pragma once

// An account service for tests of its users: available, signed out unless a test sets another
// snapshot, its actions confirm without a backend, and a test raises password-recovery requests
// itself. It notes every call, can hold loads until the test completes them (in any order), and
// fails an action with the error a test gives it.

#include "settings/account/kvo_account_service.h"
#include "store/kvo_dialog_outcome.h"

#include <QHash>
#include <QStringList>

#include <exception>
#include <memory>

class KvoFakeAccountService : public KvoAccountService {
public:
    bool isAvailable() const override { return true; }
    bool hasPendingPasswordRecovery() const override { return pending; }
    bool consumePasswordRecoveryRequest() override { return std::exchange(pending, false); }
    void raiseRecovery() {
        pending = true;
        Q_EMIT passwordRecoveryRequests();
    }
    void raiseChange() { Q_EMIT changes(); }

    QCoro::Task<KvoAccountSnapshot> load() override {
        ++loads;
        if (!holdLoads) {
            // A copy by name: GCC 12 moves from a member named in co_return.
            const KvoAccountSnapshot answer = snapshot;
            co_return answer;
        }
        auto outcome = std::make_shared<KvoDialogOutcome<KvoAccountSnapshot>>();
        heldLoads.append(outcome);
        auto waiting = kvoWaitFor(outcome);
        const std::optional<KvoAccountSnapshot> answer = co_await waiting;
        if (!answer) {
            throw std::runtime_error("Ladefehler");
        }
        co_return *answer;
    }
    // Completes the held load at `index` with this snapshot (none: the load fails).
    void completeLoad(qsizetype index, std::optional<KvoAccountSnapshot> answer) {
        const auto outcome = heldLoads.at(index);
        outcome->complete(std::move(answer));
    }

    QCoro::Task<> signOut() override {
        note(QStringLiteral("signOut"));
        if (signOutClears) {
            snapshot = KvoAccountSnapshot::signedOut();
        }
        co_return;
    }
    QCoro::Task<KvoAccountActionResult> signIn(QString email, QString password) override {
        note(QStringLiteral("signIn ") + email + QLatin1Char(' ') + password);
        co_return done(QStringLiteral("Anmeldung erfolgreich."));
    }
    QCoro::Task<KvoAccountActionResult> signInWithGoogle() override {
        note(QStringLiteral("signInWithGoogle"));
        co_return done();
    }
    QCoro::Task<KvoAccountActionResult> signInWithApple() override {
        note(QStringLiteral("signInWithApple"));
        co_return done();
    }
    QCoro::Task<KvoAccountActionResult> linkGoogleIdentity() override {
        note(QStringLiteral("linkGoogleIdentity"));
        co_return done();
    }
    QCoro::Task<KvoAccountActionResult> linkAppleIdentity() override {
        note(QStringLiteral("linkAppleIdentity"));
        co_return done();
    }
    QCoro::Task<KvoAccountActionResult> requestPasswordReset(QString email) override {
        note(QStringLiteral("requestPasswordReset ") + email);
        co_return done();
    }
    QCoro::Task<KvoAccountActionResult> updatePassword(QString password) override {
        note(QStringLiteral("updatePassword ") + password);
        co_return done(QStringLiteral("Das Passwort wurde geändert."));
    }
    QCoro::Task<KvoAccountActionResult> createClubWorkspace(QString name) override {
        note(QStringLiteral("createClubWorkspace ") + name);
        co_return done(QStringLiteral("Verein wurde angelegt."));
    }
    QCoro::Task<KvoAccountActionResult> addClubMember(QString email, QString role, QString workspaceId) override {
        note(QStringLiteral("addClubMember ") + email + QLatin1Char(' ') + role + QLatin1Char(' ') + workspaceId);
        co_return done(kvoClubMemberRoleLabel(role) + QStringLiteral(" wurde hinzugefügt."));
    }

    bool pending = false;
    KvoAccountSnapshot snapshot = KvoAccountSnapshot::signedOut();
    int loads = 0;
    bool holdLoads = false;
    QList<std::shared_ptr<KvoDialogOutcome<KvoAccountSnapshot>>> heldLoads;
    bool signOutClears = true;
    QStringList calls;
    // The next call of the named action (the first word of its note) throws this error.
    QHash<QString, std::exception_ptr> failures;

private:
    void note(const QString& call) {
        calls.append(call);
        const QString action = call.section(QLatin1Char(' '), 0, 0);
        if (const std::exception_ptr error = failures.take(action)) {
            std::rethrow_exception(error);
        }
    }
    static KvoAccountActionResult done(const QString& message = QStringLiteral("ok")) { return {message}; }
};
