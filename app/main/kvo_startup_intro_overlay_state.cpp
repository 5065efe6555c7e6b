/*
 * Reports the end of the intro once, as finished or skipped. Completion and skipping both go
 * through finish(), which fades and then reports; a failure before that reports finished at once.
 * m_finishing and m_reported block whatever comes later.
 */
#include "kvo_startup_intro_overlay_state.h"

#include "widgets/kvo_ui_clock.h"

#include <QTimer>

#include <algorithm>

KvoStartupIntroOverlayState::KvoStartupIntroOverlayState(QObject* parent) : QObject(parent) {}

void KvoStartupIntroOverlayState::setUiClock(KvoUiClock* clock) {
    if (m_uiClock != clock) {
        m_uiClock = clock;
        Q_EMIT uiClockChanged();
    }
}

void KvoStartupIntroOverlayState::setVolume(int volume) {
    volume = std::clamp(volume, 0, 100);
    if (m_volume != volume) {
        m_volume = volume;
        Q_EMIT volumeChanged();
    }
}

void KvoStartupIntroOverlayState::videoOpened() {
    if (!m_started) {
        m_started = true;
        Q_EMIT startedChanged();
    }
}

void KvoStartupIntroOverlayState::videoCompleted() {
    finish(false);
}

void KvoStartupIntroOverlayState::videoFailed() {
    if (m_finishing || m_reported) {
        return;
    }
    m_reported = true;
    Q_EMIT finished();
}

// The first call decides: a video that completes during the fade of a skip still ends as skipped.
void KvoStartupIntroOverlayState::finish(bool skipped) {
    if (m_finishing || m_reported) {
        return;
    }
    m_finishing = true;
    Q_EMIT finishingChanged();
    const auto report = [this, skipped]() {
        if (m_reported) {
            return;
        }
        m_reported = true;
        if (skipped) {
            Q_EMIT this->skipped();
        } else {
            Q_EMIT finished();
        }
    };
    if (m_uiClock) {
        m_uiClock->clock().singleShot(fadeMs, this, report);
    } else {
        // With this as the context, Qt drops the report if the state is destroyed first.
        QTimer::singleShot(fadeMs, this, report);
    }
}
