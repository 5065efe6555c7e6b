// The remote page's commands to its host: the dispatch with the master rule and the expected
// effect, the notices, and the power confirmation.
#include "kvo_remote_command_dialogs.h"
#include "kvo_remote_commands.h"
#include "kvo_remote_page_state.h"
#include "server/kvo_remote_command.h"
#include "util/kvo_clock.h"
#include "util/kvo_http_client.h"
#include "util/kvo_task_failure.h"

#include <QPointer>

#include <exception>
#include <utility>

namespace {

// The largest answer to a command the remote reads; the host answers a few bytes.
constexpr qint64 kvoRemoteCommandAnswerMaxBytes = 1024 * 1024;

// The task moves into this coroutine and lives there until it ends. The pointer in what is kept
// across the wait, so pass a string literal. A null failure means success; an empty text still
// counts as a failure.
QCoro::Task<> runRemoteCommandUnawaited(QCoro::Task<> task, const char* what) {
    const QString failure = co_await kvoTaskFailure(std::move(task));
    if (!failure.isNull()) {
        qWarning("Korvanto: %s fehlgeschlagen: %s", what, qPrintable(failure));
    }
}

// Server, caller and action are taken by value because the coroutine may outlive the page that
// started it. The client is only referenced and has to live until the request ends.
QCoro::Task<> postRemotePowerChoice(KvoHttpClient& http, QUrl server, KvoRemoteRequestCaller caller,
                                    QString action) {
    // Every failure is silent: a host that is gone simply does not answer.
    const QString path = QStringLiteral("/api/power_dialog");
    KvoJson fields = KvoJson::object();
    fields["action"] = kvoToUtf8(action);
    KvoHttpRequest request = remoteJsonPostRequest(server, path, caller, fields);
    co_await drainRemoteRequest(http, std::move(request));
}

// No answer, or one other than the two known actions, becomes a cancel, so the host is told in
// either case.
QString remotePowerAnswerAction(const std::optional<QString>& answer) {
    if (answer == QLatin1String("reboot") || answer == QLatin1String("poweroff")) {
        return *answer;
    }
    return QStringLiteral("cancel");
}

} // namespace

// One power question: where its answer goes, and whether it was given.
struct KvoRemotePageState::PowerPrompt {
    QUrl server;
    KvoRemoteRequestCaller caller;
    // Shared by _confirmPoweroff() and settlePowerPrompt(): whichever sets it first sends the
    // answer, and the other one stays quiet.
    bool settled = false;
};

void KvoRemotePageState::startCommandUnawaited(QCoro::Task<> task, const char* what) {
    runRemoteCommandUnawaited(std::move(task), what);
}

QCoro::Task<> KvoRemotePageState::_dispatchRemoteAction(QString action, KvoJson args) {
    _markRemoteInteraction();
    if (!connection().serverUri) {
        co_return;
    }
    // Comes before the optimistic change, so an action refused here alters nothing on the page and
    // sends nothing.
    if (!m_mirror.values.remoteControlAllowed && kvoIsMasterOnlyRemoteAction(action)) {
        _showRemoteNotice(kvoRemoteMasterRefusalNotice(m_mirror.values.masterRemoteId));
        co_return;
    }
    _applyOptimisticCommand(action, args);
    // The page can be destroyed while the request runs; members may be used after the wait only
    // once this pointer has been checked.
    QPointer<KvoRemotePageState> self(this);
    QString failure;
    try {
        KvoHttpRequest request =
            kvoRemoteCommandRequest(*connection().serverUri, action, m_connector->caller(), m_clock.nowMillis(), args);
        request.maxBodyBytes = kvoRemoteCommandAnswerMaxBytes;
        const KvoHttpResponse response = co_await m_http.send(std::move(request));
        if (!response.ok()) {
            // Takes the first text that isn't empty, so a failed request leaves failure non-null
            // and the notice below is shown.
            failure = !response.errorMessage.isEmpty() ? response.errorMessage
                      : !response.errorCode.isEmpty()  ? response.errorCode
                                                       : QStringLiteral("request failed");
        } else if (response.status == 423) {
            // HTTP 423 is the host's own refusal. It leaves failure null, so the user sees this
            // notice and not the general one as well.
            if (self && m_mounted) {
                _showRemoteNotice(QString::fromUtf8(kvoRemoteMasterOnlyNotice));
            }
        } else if (response.status < 200 || response.status > 299) {
            // Other statuses outside 200 to 299 are only logged: a 500 shows no notice, but the
            // state is still polled.
            qDebug("Remote command failed: HTTP %d: %s", response.status,
                   qPrintable(QString::fromUtf8(response.body)));
        }
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!failure.isNull()) {
        qDebug("Remote command failed: %s", qPrintable(failure));
    }
    if (!self || !m_mounted) {
        co_return;
    }
    if (!failure.isNull()) {
        _showRemoteNotice(QString::fromUtf8(kvoRemoteCommandFailedNotice));
    }
    // Polls after failures too, as the optimistic change is not taken back here. It runs
    // unawaited, so the caller's wait ends with the command.
    startCommandUnawaited(_pollState(), "Statusabfrage");
}

void KvoRemotePageState::_applyOptimisticCommand(const QString& action, const KvoJson& args) {
    if (!m_mounted) {
        return;
    }
    const std::int64_t now = m_clock.nowMillis();
    // Works out the effect on the mirror as it stands, so callers that edit the mirror themselves
    // do so before dispatching.
    KvoRemoteOptimisticEffect effect = kvoApplyOptimisticCommand(m_mirror, action, args, _currentTeam(), now);
    if (effect.playbackStarted) {
        m_connector->markPlayback(now);
    }
    setMirror(std::move(effect.mirror));
}

void KvoRemotePageState::_showRemoteNotice(const QString& text) {
    if (m_commandDialogs) {
        m_commandDialogs->showRemoteNotice(text);
    } else {
        qInfo("Korvanto: %s", qPrintable(text));
    }
    // Emitted whether or not a dialog object is set.
    Q_EMIT remoteNoticeRequested(text);
}

bool KvoRemotePageState::_remoteHostCanPowerOff() const {
    return kvoRemoteHostCanPowerOff(m_mirror.values.hostPlatform);
}

QCoro::Task<> KvoRemotePageState::_confirmPoweroff() {
    if (!connection().serverUri) {
        co_return;
    }
    try {
        QPointer<KvoRemotePageState> self(this);
        // Taken while the page exists, so the later posts don't have to reach the client through
        // it.
        KvoHttpClient& http = m_http;
        // Fixes address and caller now, so the answer goes to the host that got the open message
        // even if the connection changes meanwhile.
        auto prompt = std::make_shared<PowerPrompt>(PowerPrompt{*connection().serverUri, m_connector->caller(), false});
        const QString open = QStringLiteral("open");
        const QString cancel = QStringLiteral("cancel");
        co_await postRemotePowerChoice(http, prompt->server, prompt->caller, open);
        if (!self || !m_mounted) {
            // The host shows its overlay now, and nobody here can answer it any more.
            co_await postRemotePowerChoice(http, prompt->server, prompt->caller, cancel);
            co_return;
        }
        // Registered once the open message is out, so that settlePowerPrompt() can cancel the
        // question while the dialog waits.
        m_powerPrompt = prompt;
        KvoRemoteCommandDialogs* dialogs = m_commandDialogs;
        // Without a dialog object the answer is none, which is sent as a cancel.
        const std::optional<QString> answer =
            dialogs ? co_await dialogs->chooseRemotePowerAction() : std::optional<QString>();
        if (prompt->settled) {
            co_return; // the page went meanwhile and cancelled it
        }
        prompt->settled = true;
        // Clears the member only if it still holds this question, since a newer one may have taken
        // its place.
        if (self && m_powerPrompt == prompt) {
            m_powerPrompt.reset();
        }
        co_await postRemotePowerChoice(http, prompt->server, prompt->caller, remotePowerAnswerAction(answer));
    } catch (const std::exception& error) {
        qWarning("Korvanto: Power-Dialog fehlgeschlagen: %s", error.what());
    } catch (...) {
        qWarning("Korvanto: Power-Dialog fehlgeschlagen: unbekannter Fehler");
    }
}

void KvoRemotePageState::settlePowerPrompt() {
    // Empties the member first, so a second call finds nothing to cancel.
    const std::shared_ptr<PowerPrompt> prompt = std::exchange(m_powerPrompt, nullptr);
    if (!prompt || prompt->settled) {
        return;
    }
    // Set before sending, so the coroutine waiting on the dialog sees it when it resumes and sends
    // no second answer.
    prompt->settled = true;
    // From copies: the answer goes out after this state is gone.
    startCommandUnawaited(
        postRemotePowerChoice(m_http, prompt->server, prompt->caller, QStringLiteral("cancel")),
        "Power-Dialog");
}
