#include "kvo_account_service.h"

#include <qcorosignal.h>

#include <exception>

namespace {

// Whichever of the backend's start and the time-out settles first decides.
class KvoAccountStartRace : public QObject {
    Q_OBJECT
public:
    void settle(std::unique_ptr<KvoAccountService> service, const QString& error) {
        if (m_settled) {
            return; // the loser's result is dropped
        }
        m_settled = true;
        m_service = std::move(service);
        m_error = error;
        Q_EMIT settled();
    }
    bool isSettled() const { return m_settled; }
    std::unique_ptr<KvoAccountService> takeService() { return std::move(m_service); }
    const QString& error() const { return m_error; }

Q_SIGNALS:
    void settled();

private:
    bool m_settled = false;
    std::unique_ptr<KvoAccountService> m_service;
    QString m_error;
};

std::unique_ptr<KvoAccountService> unavailable(const QString& error) {
    return std::make_unique<KvoUnavailableAccountService>(
        QStringLiteral("Account-Dienst konnte nicht initialisiert werden: ") + error);
}

// Runs unawaited: catches everything at its top.
QCoro::Task<> runBackendStart(std::shared_ptr<KvoAccountStartRace> race, KvoAccountBackendStart start) {
    try {
        std::unique_ptr<KvoAccountService> service = co_await start();
        if (!service) {
            race->settle(nullptr, QStringLiteral("kein Dienst erhalten"));
        } else {
            race->settle(std::move(service), {});
        }
    } catch (const std::exception& error) {
        race->settle(nullptr, QString::fromUtf8(error.what()));
    } catch (...) {
        race->settle(nullptr, QStringLiteral("unbekannter Fehler"));
    }
}

} // namespace

QCoro::Task<std::unique_ptr<KvoAccountService>> initializeKvoAccountService(KvoClock& clock,
                                                                            KvoAccountBackendStart start) {
    if (!start) {
        co_return unavailable(QStringLiteral("kein Backend eingerichtet"));
    }
    auto race = std::make_shared<KvoAccountStartRace>();
    std::unique_ptr<KvoTimer> timeout = clock.createTimer();
    timeout->setSingleShot(true);
    QObject::connect(timeout.get(), &KvoTimer::timeout, race.get(), [raw = race.get()]() {
        raw->settle(nullptr, QStringLiteral("Zeitüberschreitung nach 5 s"));
    });
    timeout->start(kvoAccountServiceStartTimeoutMs);
    runBackendStart(race, std::move(start));
    if (!race->isSettled()) {
        auto settled = qCoro(race.get(), &KvoAccountStartRace::settled);
        co_await settled;
    }
    // This may run inside the time-out's own signal: let the timer go later.
    timeout->stop();
    timeout.release()->deleteLater();
    std::unique_ptr<KvoAccountService> service = race->takeService();
    if (!service) {
        co_return unavailable(race->error());
    }
    co_return service;
}

#include "kvo_account_service.moc"
