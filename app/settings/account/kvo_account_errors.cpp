/*
 * Turns failed answers of the account's backend into error objects with a readable message and
 * returns them, leaving the throw to the caller. Authentication failures are first split by
 * whether an answer arrived at all; kvoAccountQueryError makes no such split. A body that is not
 * JSON is replaced by a null value before its fields are read.
 */
#include "kvo_account_errors.h"

#include "kvo_account_records.h"

#include "server/kvo_display_name.h"

namespace {

QString accountStatusText(int status) {
    return QStringLiteral("Account-Server antwortete mit HTTP %1").arg(status);
}

} // namespace

KvoAccountAuthError kvoAccountNetworkError(const KvoHttpResponse& response) {
    const QString& code = response.errorCode;
    QString cause;
    if (code == QLatin1String("connect_timeout")) {
        cause = QStringLiteral("Zeitüberschreitung beim Verbinden");
    } else if (code == QLatin1String("response_timeout")) {
        cause = QStringLiteral("Zeitüberschreitung beim Warten auf die Antwort");
    } else if (code == QLatin1String("stall_timeout") || code == QLatin1String("total_timeout")) {
        cause = QStringLiteral("Zeitüberschreitung beim Lesen der Antwort");
    } else if (code == QLatin1String("refused")) {
        cause = QStringLiteral("Ziel nicht erlaubt");
    } else if (code == QLatin1String("body_too_large")) {
        cause = QStringLiteral("Antwort zu groß");
    } else if (code == QLatin1String("aborted")) {
        cause = QStringLiteral("Anfrage abgebrochen");
    } else {
        // Other codes share this text, but errorCode() still carries the code itself to tell them
        // apart.
        cause = QStringLiteral("keine Verbindung");
    }
    return KvoAccountAuthError(QStringLiteral("Account-Server nicht erreichbar: ") + cause, 0, code, true);
}

KvoAccountAuthError kvoAccountAuthError(const KvoHttpResponse& response) {
    // ok() tells here whether an answer arrived, not whether its status was a success: a 400 goes
    // on to the body.
    if (!response.ok()) {
        return kvoAccountNetworkError(response);
    }
    const KvoJsonResult parsed = kvoParseJson(response.body);
    const KvoJson body = parsed.ok() ? *parsed.value : KvoJson();
    QString message = kvoAccountReadField(body, "msg", {});
    // The first text that is not empty wins:
    // {"error":"invalid_grant","error_description":"Expired"} gives "Expired", and the later keys
    // are passed over.
    for (const char* key : {"error_description", "message", "error"}) {
        if (message.isEmpty()) {
            message = kvoAccountReadField(body, key, {});
        }
    }
    if (message.isEmpty()) {
        message = accountStatusText(response.status);
    }
    // The backend's text goes into log lines and the page's notice: one line.
    message = kvoOneLineText(message);
    QString errorCode = kvoAccountReadField(body, "error_code", {});
    // Without an "error_code" a string in "error" serves as the code, "invalid_grant" in the
    // example above; an object or number there is not taken.
    if (errorCode.isEmpty() && body.is_object() && body.contains("error") && body["error"].is_string()) {
        errorCode = kvoAccountReadField(body, "error", {});
    }
    return KvoAccountAuthError(message, response.status, errorCode);
}

KvoAccountQueryError kvoAccountQueryError(const KvoHttpResponse& response) {
    const KvoJsonResult parsed = kvoParseJson(response.body);
    const KvoJson body = parsed.ok() ? *parsed.value : KvoJson();
    QString message = kvoOneLineText(kvoAccountReadField(body, "message", {}));
    // A body without a message, such as an HTML page sent with 502, reads "Account-Server
    // antwortete mit HTTP 502".
    if (message.isEmpty()) {
        message = accountStatusText(response.status);
    }
    return KvoAccountQueryError(message, kvoAccountReadField(body, "code", {}), response.status);
}
