#pragma once

#include "kvo_unasked_question_rule.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <cstdint>
#include <optional>

class KvoClock;

// What the coach's fingers do on a window: the time of the last press, move with a finger down or
// release (mouse, touch or a wheel turn), and whether a finger is down now. It watches the window's
// events before its items do and changes none of them.
class KvoCoachTouches : public QObject {
    Q_OBJECT
public:
    explicit KvoCoachTouches(KvoClock& clock, QObject* parent = nullptr);
    ~KvoCoachTouches() override;

    // The window whose touches count; none stops watching.
    void watch(QWindow* window);

    std::optional<std::int64_t> lastTouchMs() const { return m_lastTouchMs; }
    bool touching() const { return m_touching; }
    KvoClock& clock() const { return m_clock; }

Q_SIGNALS:
    // A touch began, moved, ended or turned the wheel.
    void touched();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void note(bool touching);

    KvoClock& m_clock;
    QPointer<QWindow> m_window;
    std::optional<std::int64_t> m_lastTouchMs;
    bool m_touching = false;
};
