// The commands to the host: master rule, expected effect, the post and the poll after it; the power
// question.
#include "kvo_remote_command_sender.h"

#include "kvo_remote_command_dialogs.h"
#include "kvo_remote_commands.h"
#include "kvo_remote_unawaited.h"
#include "server/kvo_display_name.h"
#include "server/kvo_remote_command.h"
#include "util/kvo_clock.h"
#include "util/kvo_http_client.h"

#include <QPointer>

#include <exception>
#include <utility>

namespace {

// The largest answer to a command the remote reads; the host answers a few bytes.
constexpr qint64 kvoRemoteCommandAnswerMaxBytes = 1024 * 1024;

QCoro::Task<> postRemotePowerChoice(KvoHttpClient& http, QUrl server, KvoRemoteRequestCaller caller,
                                    QString action) {
    // Every failure is silent: a host that is gone simply does not answer.
    const QString path = QStringLiteral("/api/power_dialog");
    KvoJson fields = KvoJson::object();
    fields["action"] = kvoToUtf8(action);
    KvoHttpRequest request = remoteJsonPostRequest(server, path, caller, fields);
    co_await drainRemoteRequest(http, std::move(request));
}

QString remotePowerAnswerAction(const std::optional<QString>& answer) {
    if (answer == QLatin1String("reboot") || answer == QLatin1String("poweroff")) {
        return *answer;
    }
    return QStringLiteral("cancel");
}

} // namespace

// One power question: where its answer goes, and whether it was given.
struct KvoRemoteCommandSender::PowerPrompt {
    QUrl server;
    KvoRemoteRequestCaller caller;
    bool settled = false;
};

KvoRemoteCommandSender::KvoRemoteCommandSender(KvoRemoteCommandSenderHost& host, KvoClock& clock,
                                               KvoHttpClient& http, QObject* parent)
    : QObject(parent), m_host(host), m_clock(clock), m_http(http) {}

KvoRemoteCommandSender::~KvoRemoteCommandSender() = default;

QCoro::Task<> KvoRemoteCommandSender::_dispatchRemoteAction(QString action, KvoJson args) {
    m_host.senderMarkInteraction();
    const std::optional<QUrl> server = m_host.senderServer();
    if (!server) {
        co_return;
    }
    const KvoRemoteValues& values = m_host.senderMirror().values;
    if (!values.remoteControlAllowed && kvoIsMasterOnlyRemoteAction(action)) {
        m_host.senderShowNotice(kvoRemoteMasterRefusalNotice(values.masterRemoteId));
        co_return;
    }
    _applyOptimisticCommand(action, args);
    QPointer<KvoRemoteCommandSender> self(this);
    QString failure;
    try {
        KvoHttpRequest request =
            kvoRemoteCommandRequest(*server, action, m_host.senderCaller(), m_clock.nowMillis(), args);
        request.maxBodyBytes = kvoRemoteCommandAnswerMaxBytes;
        const KvoHttpResponse response = co_await m_http.send(std::move(request));
        if (!response.ok()) {
            failure = !response.errorMessage.isEmpty() ? response.errorMessage
                      : !response.errorCode.isEmpty()  ? response.errorCode
                                                       : QStringLiteral("request failed");
        } else if (response.status == 423) {
            if (self && m_host.senderMounted()) {
                m_host.senderShowNotice(QString::fromUtf8(kvoRemoteMasterOnlyNotice));
            }
        } else if (response.status < 200 || response.status > 299) {
            qDebug("Remote command failed: HTTP %d: %s", response.status,
                   qPrintable(kvoOneLineText(QString::fromUtf8(response.body))));
        }
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!failure.isNull()) {
        qDebug("Remote command failed: %s", qPrintable(failure));
    }
    if (!self || !m_host.senderMounted()) {
        co_return;
    }
    if (!failure.isNull()) {
        m_host.senderShowNotice(QString::fromUtf8(kvoRemoteCommandFailedNotice));
    }
    m_host.senderPoll();
}

void KvoRemoteCommandSender::_applyOptimisticCommand(const QString& action, const KvoJson& args) {
    if (!m_host.senderMounted()) {
        return;
    }
    const std::int64_t now = m_clock.nowMillis();
    KvoRemoteOptimisticEffect effect =
        kvoApplyOptimisticCommand(m_host.senderMirror(), action, args, m_host.senderCurrentTeam(), now);
    if (effect.playbackStarted) {
        m_host.senderMarkPlayback(now);
    }
    m_host.senderSetMirror(std::move(effect.mirror));
}

QCoro::Task<> KvoRemoteCommandSender::_confirmPoweroff() {
    const std::optional<QUrl> server = m_host.senderServer();
    if (!server) {
        co_return;
    }
    try {
        QPointer<KvoRemoteCommandSender> self(this);
        KvoHttpClient& http = m_http;
        auto prompt = std::make_shared<PowerPrompt>(PowerPrompt{*server, m_host.senderCaller(), false});
        const QString open = QStringLiteral("open");
        const QString cancel = QStringLiteral("cancel");
        co_await postRemotePowerChoice(http, prompt->server, prompt->caller, open);
        if (!self || !m_host.senderMounted()) {
            // The host shows its overlay now, and nobody here can answer it any more.
            co_await postRemotePowerChoice(http, prompt->server, prompt->caller, cancel);
            co_return;
        }
        m_powerPrompt = prompt;
        KvoRemoteCommandDialogs* dialogs = m_dialogs;
        const std::optional<QString> answer =
            dialogs ? co_await dialogs->chooseRemotePowerAction() : std::optional<QString>();
        if (prompt->settled) {
            co_return; // the page went meanwhile and cancelled it
        }
        prompt->settled = true;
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

void KvoRemoteCommandSender::settlePowerPrompt() {
    const std::shared_ptr<PowerPrompt> prompt = std::exchange(m_powerPrompt, nullptr);
    if (!prompt || prompt->settled) {
        return;
    }
    prompt->settled = true;
    // From copies: the answer goes out after this state is gone.
    kvoRemoteStartUnawaited(postRemotePowerChoice(m_http, prompt->server, prompt->caller, QStringLiteral("cancel")),
                       "Power-Dialog");
}
