#pragma once

#include "util/kvo_clock.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Hands a clock to the views whose timing lives in C++ (the status pill's collapse timer), so a
// test can drive it. The clock must outlive this handle.
class KvoUiClock : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application or a test")

public:
    explicit KvoUiClock(KvoClock& clock, QObject* parent = nullptr) : QObject(parent), m_clock(&clock) {}

    KvoClock& clock() const { return *m_clock; }

private:
    KvoClock* m_clock;
};

// The handle's clock, or the real clock when no handle is set (the running program).
KvoClock& kvoClockOr(const KvoUiClock* handle);
