#include "kvo_fake_clock.h"
#include "settings/account/kvo_account_service.h"

#include <QCoreApplication>

#include <qcorosignal.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class WorkingService final : public KvoAccountService {
public:
    bool isAvailable() const override { return true; }
    bool hasPendingPasswordRecovery() const override { return false; }
    bool consumePasswordRecoveryRequest() override { return false; }
};

// A backend start that finishes when the test says so.
class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

struct Started {
    std::unique_ptr<KvoAccountService> service;
    bool done = false;
};

QCoro::Task<> startInto(Started* out, KvoClock* clock, KvoAccountBackendStart start) {
    out->service = co_await initializeKvoAccountService(*clock, std::move(start));
    out->done = true;
}

void settle(const Started& started) {
    for (int i = 0; i < 20 && !started.done; ++i) {
        QCoreApplication::processEvents();
    }
}

QCoro::Task<std::unique_ptr<KvoAccountService>> waitForGate(Gate* gate) {
    auto opened = qCoro(gate, &Gate::opened);
    co_await opened;
    co_return std::make_unique<WorkingService>();
}

QCoro::Task<std::unique_ptr<KvoAccountService>> failing() {
    throw std::runtime_error("Netzwerk nicht erreichbar");
    co_return std::unique_ptr<KvoAccountService>();
}

TEST(AccountServiceStart, WithoutABackendItIsUnavailableAtOnce) {
    KvoFakeClock clock;
    Started started;
    startInto(&started, &clock, {});
    settle(started);
    ASSERT_TRUE(started.done);
    EXPECT_FALSE(started.service->isAvailable());
    EXPECT_TRUE(started.service->errorText().startsWith(
        QStringLiteral("Account-Dienst konnte nicht initialisiert werden: ")));
    EXPECT_FALSE(started.service->consumePasswordRecoveryRequest());
}

TEST(AccountServiceStart, AFailingBackendGivesTheUnavailableServiceWithItsError) {
    KvoFakeClock clock;
    Started started;
    startInto(&started, &clock, [] { return failing(); });
    settle(started);
    ASSERT_TRUE(started.done);
    EXPECT_EQ(started.service->errorText(),
              QStringLiteral("Account-Dienst konnte nicht initialisiert werden: Netzwerk nicht erreichbar"));
}

TEST(AccountServiceStart, ASlowBackendIsGivenUpAfterFiveSeconds) {
    KvoFakeClock clock;
    Gate gate;
    Started started;
    startInto(&started, &clock, [&gate] { return waitForGate(&gate); });
    clock.advance(4999);
    settle(started);
    EXPECT_FALSE(started.done);
    clock.advance(1);
    settle(started);
    ASSERT_TRUE(started.done);
    EXPECT_FALSE(started.service->isAvailable());
    // The late backend is dropped.
    Q_EMIT gate.opened();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(started.service->isAvailable());
}

TEST(AccountServiceStart, ABackendInTimeIsInstalled) {
    KvoFakeClock clock;
    Gate gate;
    Started started;
    startInto(&started, &clock, [&gate] { return waitForGate(&gate); });
    clock.advance(1000);
    Q_EMIT gate.opened();
    settle(started);
    ASSERT_TRUE(started.done);
    EXPECT_TRUE(started.service->isAvailable());
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

} // namespace

#include "kvo_account_service_test.moc"
