#pragma once

// Power-off and restart of the host: which actions exist, the command each one runs, who may
// trigger it, and the 30-second countdown of the power overlay.

#include "util/kvo_clock.h"
#include "util/kvo_json.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// "poweroff", "shutdown" and "reboot".
bool kvoIsPowerAction(const QString& action);

// The command of a power action, started without a shell: "reboot" restarts, every other action
// powers off.
struct KvoPowerCommand {
    QString program;
    QStringList arguments;
};
KvoPowerCommand kvoPowerCommandFor(const QString& action);

// Whether a power action of the power route starts the command: the host itself (a loopback
// caller without an Origin, its own overlay) always; any other caller only while the power dialog
// was open when the request arrived, so a single request from the network cannot switch the PC
// off unasked.
bool kvoPowerActionPermitted(const QString& action, bool fromLoopback, bool dialogWasOpen);

// Who opened the dialog, for display only: "cname", else "source", sanitised as a remote's name
// (kvoSanitizedRemoteIdentity); "Remote" when neither is given or what is left is empty.
QString kvoPowerDialogSource(const KvoJson& body);

inline constexpr int kvoPowerCountdownSeconds = 30;
inline constexpr int kvoPowerCountdownTickMs = 250;

// Whole seconds left until the deadline, rounded up, never below 0.
int kvoPowerSecondsLeft(std::int64_t deadlineMillis, std::int64_t nowMillis);
