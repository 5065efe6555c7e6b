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
// caller, its own overlay) always; any other caller only while the power dialog was open when
// the request arrived, so a single request from the network cannot switch the PC off unasked.
bool kvoPowerActionPermitted(const QString& action, bool fromLoopback, bool dialogWasOpen);

// Who opened the dialog, for display only: the trimmed "cname", else "source", else "Remote".
QString kvoPowerDialogSource(const KvoJson& body);

inline constexpr int kvoPowerCountdownSeconds = 30;
inline constexpr int kvoPowerCountdownTickMs = 250;

// Whole seconds left until the deadline, rounded up, never below 0.
int kvoPowerSecondsLeft(std::int64_t deadlineMillis, std::int64_t nowMillis);

// The overlay's countdown: started when the overlay comes on screen, it ticks every 250 ms and
// asks for the power-off once no second is left. Only the first action of the overlay counts
// (a button, the tap outside the card or the countdown's end).
class KvoPowerCountdown : public QObject {
    Q_OBJECT
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY secondsLeftChanged)
    Q_PROPERTY(bool done READ done NOTIFY doneChanged)

public:
    explicit KvoPowerCountdown(KvoClock& clock, QObject* parent = nullptr);

    int secondsLeft() const { return m_secondsLeft; }
    bool done() const { return m_done; }

    // A new 30-second countdown (the overlay came on screen).
    Q_INVOKABLE void start();
    // The overlay went away: the timer stops.
    Q_INVOKABLE void stop();
    // True for the overlay's first action, which then is the only one.
    Q_INVOKABLE bool takeAction();

Q_SIGNALS:
    void secondsLeftChanged();
    void doneChanged();
    // The countdown ended before any action: power off.
    void powerOffDue();

private:
    void tick();

    KvoClock& m_clock;
    std::unique_ptr<KvoTimer> m_timer;
    std::int64_t m_deadlineMillis = 0;
    int m_secondsLeft = kvoPowerCountdownSeconds;
    bool m_done = false;
};
