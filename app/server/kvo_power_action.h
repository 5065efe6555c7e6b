#pragma once

// Power-off and restart of the host: which actions exist, the command each one runs, who may
// trigger it, and the 30-second countdown of the power overlay.

#include "util/kvo_clock.h"
#include "util/kvo_json.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

// "poweroff", "shutdown" and "reboot".
bool kvoIsPowerAction(const QString& action);

// The command of a power action, started without a shell: "reboot" restarts, every other action
// powers off.
struct KvoPowerCommand {
    QString program;
    QStringList arguments;
};
KvoPowerCommand kvoPowerCommandFor(const QString& action);

// The caller that opened the power dialog over the network, and since when the host shows the
// overlay (monotonic ms; none while the boot still hides it).
struct KvoPowerDialogOpener {
    QString callerId; // the body's "cid" (else "id"), as the remotes registry keeps it
    QHostAddress peer;
    std::optional<std::int64_t> shownSinceMs;
};

// How long the overlay shows before its opener may confirm from the network: time for the coach
// at the host to cancel.
inline constexpr std::int64_t kvoPowerConfirmDelayMs = 3000;

// What the power route does with a power action.
enum class KvoPowerVerdict {
    run, // start the command
    notPowerAction,
    dialogClosed, // no dialog was open when the request arrived
    otherCaller,  // the dialog was opened on the host or by another caller
    tooEarly,     // the overlay has not yet shown for kvoPowerConfirmDelayMs
};

// The host itself (a loopback caller without an Origin, its own overlay) always runs a power
// action. Any other caller only confirms the dialog it opened itself (same caller id and address),
// once the overlay has shown for kvoPowerConfirmDelayMs: a request from the network can neither
// switch the PC off unasked nor confirm faster than the host can cancel. opener is none when the
// dialog is closed or was opened on the host.
KvoPowerVerdict kvoPowerActionVerdict(const QString& action, bool fromLoopback, bool dialogWasOpen,
                                      const std::optional<KvoPowerDialogOpener>& opener,
                                      const QString& callerId, const QHostAddress& peer, std::int64_t nowMs);

// The error code of a refusal for the route's answer ("power_dialog_closed", ...); empty for run.
const char* kvoPowerVerdictError(KvoPowerVerdict verdict);

// Who opened the dialog, for display only: "cname", else "source", sanitised as a remote's name
// (kvoSanitizedRemoteIdentity); "Remote" when neither is given or what is left is empty.
QString kvoPowerDialogSource(const KvoJson& body);

inline constexpr int kvoPowerCountdownSeconds = 30;
inline constexpr int kvoPowerCountdownTickMs = 250;

// Whole seconds left until the deadline, rounded up, never below 0.
int kvoPowerSecondsLeft(std::int64_t deadlineMillis, std::int64_t nowMillis);
