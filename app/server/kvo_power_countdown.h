#pragma once

#include "widgets/kvo_ui_clock.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>

class KvoClock;
class KvoTimer;

// The power overlay's countdown: 30 seconds from when the overlay is shown, ticking every 250 ms;
// at 0 it asks for the power-off once. Only the first action of the overlay (a button, a tap
// outside the card or the countdown's end) goes through.
class KvoPowerCountdown : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Without a clock the real one is used.
    Q_PROPERTY(KvoUiClock* clock READ clock WRITE setClock NOTIFY clockChanged)
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY secondsLeftChanged)
    Q_PROPERTY(bool done READ done NOTIFY doneChanged)

public:
    static constexpr int countdownMs = 30'000;
    static constexpr int tickMs = 250;

    explicit KvoPowerCountdown(QObject* parent = nullptr);
    ~KvoPowerCountdown() override;

    KvoUiClock* clock() const { return m_clock; }
    void setClock(KvoUiClock* clock);
    int secondsLeft() const { return m_secondsLeft; }
    bool done() const { return m_done; }

    // The overlay came on screen: a new 30-second countdown.
    Q_INVOKABLE void start();
    // The overlay went away.
    Q_INVOKABLE void stop();
    // Whether an action may run now; the first call returns true and ends all later ones.
    Q_INVOKABLE bool takeAction();

Q_SIGNALS:
    void clockChanged();
    void secondsLeftChanged();
    void doneChanged();
    // The countdown reached 0 before any action.
    void expired();

private:
    KvoClock& activeClock() const;
    void tick();

    QPointer<KvoUiClock> m_clock;
    std::unique_ptr<KvoTimer> m_timer;
    std::int64_t m_deadlineMicros = 0;
    int m_secondsLeft = 30;
    bool m_done = false;
};
