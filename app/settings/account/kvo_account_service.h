#pragma once

#include "util/kvo_clock.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <functional>
#include <memory>

// The account service the application was started with. The root view listens for password
// recovery requests and consumes them when it opens the account page in recovery mode.
class KvoAccountService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application's start")
    Q_PROPERTY(bool available READ isAvailable CONSTANT)
    Q_PROPERTY(QString errorText READ errorText CONSTANT)

public:
    using QObject::QObject;
    ~KvoAccountService() override = default;

    virtual bool isAvailable() const = 0;
    // Why the service is unavailable; empty for a working one.
    virtual QString errorText() const { return {}; }
    // A password-recovery sign-in is waiting to be handled.
    virtual bool hasPendingPasswordRecovery() const = 0;
    // True once after a recovery sign-in, clearing the pending flag; false otherwise.
    virtual bool consumePasswordRecoveryRequest() = 0;

Q_SIGNALS:
    // One per password-recovery sign-in, emitted after the pending flag is set.
    void passwordRecoveryRequests();
};

// The service installed when the backend cannot be started: no sign-in, never a recovery request.
class KvoUnavailableAccountService final : public KvoAccountService {
    Q_OBJECT
public:
    explicit KvoUnavailableAccountService(QString errorText, QObject* parent = nullptr)
        : KvoAccountService(parent), m_errorText(std::move(errorText)) {}

    bool isAvailable() const override { return false; }
    QString errorText() const override { return m_errorText; }
    bool hasPendingPasswordRecovery() const override { return false; }
    bool consumePasswordRecoveryRequest() override { return false; }

private:
    QString m_errorText;
};

// Starts the hosted backend's client and returns the working service; may throw.
using KvoAccountBackendStart = std::function<QCoro::Task<std::unique_ptr<KvoAccountService>>()>;

// Starts the account service; never fails. The backend gets at most 5 s; when there is none, it
// fails, throws or takes longer, the result is the unavailable service whose error text is
// "Account-Dienst konnte nicht initialisiert werden: " and the error. A backend that finishes
// after the time-out is dropped.
QCoro::Task<std::unique_ptr<KvoAccountService>>
initializeKvoAccountService(KvoClock& clock, KvoAccountBackendStart start = {});

inline constexpr int kvoAccountServiceStartTimeoutMs = 5000;
