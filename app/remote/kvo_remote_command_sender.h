#pragma once

#include "kvo_remote_mirror.h"
#include "kvo_remote_requests.h"
#include "util/kvo_json.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>

class KvoClock;
class KvoHttpClient;
class KvoRemoteCommandDialogs;

// What the command sender reads and changes of the remote page.
class KvoRemoteCommandSenderHost {
public:
    virtual ~KvoRemoteCommandSenderHost() = default;
    virtual bool senderMounted() const = 0;
    // The connected host; none while the remote has none.
    virtual std::optional<QUrl> senderServer() const = 0;
    virtual KvoRemoteRequestCaller senderCaller() const = 0;
    virtual void senderMarkInteraction() = 0;
    // Playback was started here (the poll delay's playback clock).
    virtual void senderMarkPlayback(std::int64_t nowMillis) = 0;
    virtual const KvoRemoteMirror& senderMirror() const = 0;
    virtual void senderSetMirror(KvoRemoteMirror mirror) = 0;
    virtual std::optional<KvoTeam> senderCurrentTeam() const = 0;
    virtual void senderShowNotice(const QString& text) = 0;
    // A state poll, started right after a command's post and not awaited.
    virtual void senderPoll() = 0;
};

// The one way the remote's screens act on the host: a command goes out with the master rule
// checked here, its expected effect shown at once (with its hold), POST /api/cmd, then a poll. It
// also asks the host's power question. Every command runs on its own; none is queued, merged or
// dropped for another.
class KvoRemoteCommandSender : public QObject {
    Q_OBJECT
public:
    KvoRemoteCommandSender(KvoRemoteCommandSenderHost& host, KvoClock& clock, KvoHttpClient& http,
                           QObject* parent = nullptr);
    ~KvoRemoteCommandSender() override;

    // Where the power question shows; without it the question ends unanswered ("cancel"). Not owned.
    void setDialogs(KvoRemoteCommandDialogs* dialogs) { m_dialogs = dialogs; }

    // Interaction mark, master rule, expected effect, the post, then a poll. Completes after the
    // post; never throws.
    QCoro::Task<> _dispatchRemoteAction(QString action, KvoJson args = KvoJson::object());
    void _applyOptimisticCommand(const QString& action, const KvoJson& args);
    // Opens the host's power overlay and asks here; whatever the answer (none: "cancel"), the host
    // hears it, also when the page goes while the dialog shows. Never throws.
    QCoro::Task<> _confirmPoweroff();
    // The page goes: a power question still open is answered "cancel" towards the host.
    void settlePowerPrompt();

private:
    struct PowerPrompt;

    KvoRemoteCommandSenderHost& m_host;
    KvoClock& m_clock;
    KvoHttpClient& m_http;
    KvoRemoteCommandDialogs* m_dialogs = nullptr;
    std::shared_ptr<PowerPrompt> m_powerPrompt;
};
