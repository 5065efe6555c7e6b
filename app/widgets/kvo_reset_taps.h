#pragma once

#include "widgets/kvo_ui_clock.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <optional>

class KvoClock;
class KvoTimer;

// The taps of a reset button that also switches the pause-reset mode (the main deck's and an extra
// track card's): a single tap resets 220 ms later unless a second tap follows within that time;
// two taps are a double tap, which never resets and toggles the pause-reset mode instead. Without
// the double tap every tap restarts the 220 ms, so two quick taps reset once, after the second.
// With the double tap but no single tap (the track plays) a first tap only waits for a second one.
// Disposal cancels a pending reset.
class KvoResetTaps : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Without a clock the real one is used.
    Q_PROPERTY(KvoUiClock* clock READ clock WRITE setClock NOTIFY clockChanged)
    // A single tap is accepted (reset is possible).
    Q_PROPERTY(
        bool singleTapEnabled READ singleTapEnabled WRITE setSingleTapEnabled NOTIFY singleTapEnabledChanged)
    // A double tap is accepted (a toggle callback is given).
    Q_PROPERTY(
        bool doubleTapEnabled READ doubleTapEnabled WRITE setDoubleTapEnabled NOTIFY doubleTapEnabledChanged)
    Q_PROPERTY(bool resetPending READ resetPending NOTIFY resetPendingChanged)

public:
    static constexpr int singleTapDelayMs = 220;

    explicit KvoResetTaps(QObject* parent = nullptr);
    ~KvoResetTaps() override;

    KvoUiClock* clock() const { return m_clock; }
    void setClock(KvoUiClock* clock);
    bool singleTapEnabled() const { return m_singleTapEnabled; }
    void setSingleTapEnabled(bool enabled);
    bool doubleTapEnabled() const { return m_doubleTapEnabled; }
    void setDoubleTapEnabled(bool enabled);
    bool resetPending() const;

    // One tap on the button, at the clock's time.
    Q_INVOKABLE void tap();
    // Cancels a pending reset.
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void clockChanged();
    void singleTapEnabledChanged();
    void doubleTapEnabledChanged();
    void resetPendingChanged();
    void resetRequested();
    void togglePauseResetRequested();

private:
    KvoClock& activeClock() const;
    void handleSingleTap();
    void handleDoubleTap();

    QPointer<KvoUiClock> m_clock;
    bool m_singleTapEnabled = false;
    bool m_doubleTapEnabled = false;
    std::unique_ptr<KvoTimer> m_resetTapTimer;
    std::optional<std::int64_t> m_lastTapAt; // monotonic µs of a tap that may start a double tap
};
