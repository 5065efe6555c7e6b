#pragma once

#include "util/kvo_http_client.h"

#include <QByteArray>
#include <QString>

#include <exception>

// The failures of the account's backend calls. Their texts carry what the backend said or a German
// cause, never a token, code or verifier.
class KvoAccountError : public std::exception {
public:
    explicit KvoAccountError(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8()) {}
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

// The authentication API refused (its "msg", else its "error_description"), or the backend could
// not be reached at all (network(): a German cause).
class KvoAccountAuthError : public KvoAccountError {
public:
    KvoAccountAuthError(QString message, int status, QString errorCode, bool network = false)
        : KvoAccountError(std::move(message)), m_status(status), m_errorCode(std::move(errorCode)),
          m_network(network) {}
    // 0 when no answer arrived.
    int status() const { return m_status; }
    const QString& errorCode() const { return m_errorCode; }
    bool isNetwork() const { return m_network; }

private:
    int m_status;
    QString m_errorCode;
    bool m_network;
};

// The data API refused a read or a procedure; the message carries the backend's error code where
// it raised one (club_member_...).
class KvoAccountQueryError : public KvoAccountError {
public:
    KvoAccountQueryError(QString message, QString code, int status)
        : KvoAccountError(std::move(message)), m_code(std::move(code)), m_status(status) {}
    const QString& code() const { return m_code; }
    int status() const { return m_status; }

private:
    QString m_code;
    int m_status;
};

// An action that cannot run in the service's state (no service, browser did not open).
class KvoAccountStateError : public KvoAccountError {
public:
    using KvoAccountError::KvoAccountError;
};

// The error of an authentication answer that is no success: network failures, then the body's
// "msg", "error_description", "message" or "error", else the status.
KvoAccountAuthError kvoAccountAuthError(const KvoHttpResponse& response);
// The error of a data API answer that is no success (network failures as authentication errors are
// thrown by the caller first): the body's "message", else the status.
KvoAccountQueryError kvoAccountQueryError(const KvoHttpResponse& response);
// The German cause of a request that got no answer.
KvoAccountAuthError kvoAccountNetworkError(const KvoHttpResponse& response);
