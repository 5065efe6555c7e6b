// Power-off and restart of the host PC: the power route, the local command and the overlay's
// actions.
#include "kvo_host_server.h"
#include "kvo_json_request.h"
#include "kvo_origin_rule.h"
#include "kvo_power_action.h"
#include "kvo_remote_command.h"
#include "server/kvo_http_server_request.h"
#include "server/kvo_http_server_response.h"

#include "util/kvo_http_client.h"
#include "util/kvo_lenient.h"

#include <QPointer>
#include <QProcess>

namespace {

// The system's own runner: the program with its argument list, detached, never through a shell.
std::optional<QString> startSystemCommand(const QString& program, const QStringList& arguments) {
#ifdef KVO_LOOPBACK_ONLY
    // Builds for tests never power off the machine they run on.
    Q_UNUSED(program);
    Q_UNUSED(arguments);
    // The text travels the same way as a real start error, so _runLocalPowerAction logs it as the
    // reason the command did not start.
    return QStringLiteral("in diesem Build gesperrt");
#else
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // True means only that the program was started. It outlives this QProcess object, and how it
    // ends is not learned here.
    if (process.startDetached()) {
        return std::nullopt;
    }
    return process.errorString();
#endif
}

} // namespace

// The verdict is reached on the dialog as it stood before this request; only then does the dialog
// change, and last of all the command starts. Changing the dialog first would have the verdict
// judge a state the request itself had made. Anything but a POST is read as an empty object and so
// has an empty action.
KvoHttpServerResponse KvoHostServer::_applyPowerDialogRoute(const KvoHttpServerRequest& request) {
    const KvoJson body = request.method == "POST" ? kvoReadJsonRequest(request) : KvoJson::object();
    const KvoJson& actionValue = kvoField(body, "action");
    const QString action = actionValue.is_null() ? QString() : kvoReadText(actionValue);
    const bool fromLoopback = kvoHasLoopbackPrivilege(request);
    const QString callerId = kvoRemoteCommandCallerId(body);
    // _markPowerDialogShown stamps the opener with the same monotonic clock. Wall-clock time in
    // either place would make the two values incomparable.
    const std::int64_t nowMs = m_clock.monotonicMillis();
    const KvoPowerVerdict verdict = kvoPowerActionVerdict(
        action, fromLoopback, m_powerDialogOpen, m_powerDialogOpener, callerId, request.peerAddress, nowMs);
    // notPowerAction is let through as well, because "open" and "cancel" are not commands to run
    // but still have to reach the dialog handling below.
    if (verdict != KvoPowerVerdict::run && verdict != KvoPowerVerdict::notPowerAction) {
        // Refused: the dialog stays as it is, so the host can still cancel or confirm it.
        const char* error = kvoPowerVerdictError(verdict);
        m_host->hostAppendLog(QStringLiteral("Power-Aktion abgelehnt: ") + QString::fromLatin1(error));
        KvoJson refusal = KvoJson::object();
        refusal["ok"] = false;
        refusal["action"] = kvoToUtf8(action);
        refusal["error"] = error;
        // 403 is for a caller other than the one entitled to act; every other refusal gets 409.
        return KvoHttpServerResponse::json(refusal, verdict == KvoPowerVerdict::otherCaller ? 403 : 409);
    }
    if (m_host->hostMounted()) {
        if (action == QStringLiteral("open")) {
            m_powerDialogOpen = true;
            m_powerDialogSource = kvoPowerDialogSource(body);
            // Cleared first, so an "open" from the host itself also removes a remote that had
            // opened the dialog earlier.
            m_powerDialogOpener.reset();
            if (!fromLoopback) {
                // For a remote, the caller id and peer address are kept for the verdict on its
                // next request. The time stays empty while the host is still booting, and
                // _markPowerDialogShown fills it in later.
                m_powerDialogOpener = KvoPowerDialogOpener{
                    .callerId = callerId,
                    .peer = request.peerAddress,
                    .shownSinceMs =
                        m_host->hostBootDone() ? std::optional<std::int64_t>(nowMs) : std::nullopt,
                };
            }
            m_host->hostRebuild();
        } else if (action == QStringLiteral("cancel") || kvoIsPowerAction(action)) {
            m_powerDialogOpen = false;
            m_powerDialogOpener.reset();
            m_host->hostRebuild();
        }
    }
    // Decided by the verdict, not by the action's text. The command is started without waiting, so
    // the answer below does not tell whether it succeeded.
    if (verdict == KvoPowerVerdict::run) {
        m_host->hostStartUnawaited(_runLocalPowerAction(action),
                                   QStringLiteral("Power-Aktion fehlgeschlagen: "));
    }
    KvoJson answer = KvoJson::object();
    answer["ok"] = true;
    answer["action"] = kvoToUtf8(action);
    answer["supported"] = true;
    return KvoHttpServerResponse::json(answer);
}

// Leaves no opener, as an "open" from loopback does. Unlike the route it does not rebuild the
// page, so that is up to the caller.
void KvoHostServer::_openPowerDialogOnHost() {
    m_powerDialogOpen = true;
    m_powerDialogSource = QString();
    m_powerDialogOpener.reset();
}

// Only the first call after a remote's "open" counts. If the dialog was requested during boot and
// this runs at 4000 and again at 9000, shownSinceMs stays 4000. A dialog opened on the host has no
// opener, and nothing happens.
void KvoHostServer::_markPowerDialogShown() {
    if (m_powerDialogOpener && !m_powerDialogOpener->shownSinceMs) {
        m_powerDialogOpener->shownSinceMs = m_clock.monotonicMillis();
    }
}

// A set m_runPowerCommand replaces the system's starter. A start that fails is logged here and not
// thrown to whoever started the coroutine.
QCoro::Task<> KvoHostServer::_runLocalPowerAction(QString action) {
    const KvoPowerCommand command = kvoPowerCommandFor(action);
    const std::optional<QString> failure = m_runPowerCommand
                                               ? m_runPowerCommand(command.program, command.arguments)
                                               : startSystemCommand(command.program, command.arguments);
    if (failure) {
        m_host->hostAppendLog(command.program + QStringLiteral(" konnte nicht gestartet werden: ") +
                              *failure);
    }
    co_return;
}

// With the server running, the action goes through /api/power_dialog, and the route judges it and
// starts the command. Without it, this method closes the dialog and starts the command itself.
QCoro::Task<> KvoHostServer::_sendPowerDialogAction(QString action) {
    m_host->hostMarkInteraction();
    QPointer<KvoHostServer> self(this);
    // Remembered before the wait and used to the end. Asked again afterwards, a server that had
    // stopped meanwhile would have the command started here a second time, after the route had
    // already started it.
    const bool serverRan = _serverRuns();
    if (serverRan) {
        KvoHttpClient client(m_clock);
        KvoHttpRequest request;
        request.method = "POST";
        request.url = QUrl(_ownServerUrl(QStringLiteral("/api/power_dialog")));
        request.headers.append(
            qMakePair(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")));
        KvoJson body = KvoJson::object();
        body["action"] = kvoToUtf8(action);
        request.body = QByteArray::fromStdString(body.dump());
        request.connectTimeoutMs = 2000;
        request.responseTimeoutMs = 3000;
        request.totalTimeoutMs = 5000;
        const KvoHttpResponse response = co_await client.send(request);
        if (!self) {
            co_return;
        }
        const QString failure = response.failureText();
        if (!failure.isEmpty()) {
            m_host->hostAppendLog(QStringLiteral("Power-Aktion konnte nicht gesendet werden: ") + failure);
            // The overlay has spent its one action: left open, it could neither be used nor closed.
            if (m_host->hostMounted() && m_powerDialogOpen) {
                m_powerDialogOpen = false;
                m_host->hostRebuild();
            }
            // No fallback to the local command: after a timeout the route may have received the
            // action and started it already.
            co_return;
        }
    }
    // With no server running, this is what closes the overlay, since no route has done it.
    if (m_host->hostMounted() && (action == QStringLiteral("cancel") || kvoIsPowerAction(action))) {
        m_powerDialogOpen = false;
        m_host->hostRebuild();
    }
    if (kvoIsPowerAction(action) && !serverRan) {
        m_host->hostStartUnawaited(_runLocalPowerAction(action),
                                   QStringLiteral("Power-Aktion fehlgeschlagen: "));
    } else if (action == QStringLiteral("cancel") && serverRan) {
        // A cancel sent through the server is followed by a fresh reading of its state.
        co_await _loadServerState();
    }
}
