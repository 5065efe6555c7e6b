/*
 * Ends the intro once, on user input or on a one-shot time limit, whichever comes first. start()
 * arms the limit; its timeout and the ending inputs of handle() both lead to finish(), and after
 * that the m_done flag makes further inputs and starts do nothing.
 */
#include "kvo_intro_controller.h"

#include "util/kvo_clock.h"

#include <algorithm>

KvoMpvOptionList kvoIntroMpvOptions(int volume) {
    return {{"osc", "no"},
            {"input-default-bindings", "no"},
            {"keep-open", "yes"},
            {"hwdec", "auto-safe"},
            {"volume", QByteArray::number(std::clamp(volume, 0, 100))}};
}

KvoIntroController::KvoIntroController(KvoClock& clock, bool startFullscreen, QObject* parent)
    : QObject(parent), m_limit(clock.createTimer()), m_fullscreen(startFullscreen) {
    m_limit->setSingleShot(true);
    connect(m_limit.get(), &KvoTimer::timeout, this, &KvoIntroController::finish);
}

KvoIntroController::~KvoIntroController() = default;

void KvoIntroController::start() {
    if (!m_done) {
        m_limit->start(maxDurationMs);
    }
}

void KvoIntroController::handle(KvoIntroInput input) {
    if (m_done) {
        return;
    }
    switch (input) {
    case KvoIntroInput::leftClick:
    case KvoIntroInput::escape:
    case KvoIntroInput::close:
        finish();
        break;
    case KvoIntroInput::f11:
        m_fullscreen = !m_fullscreen;
        Q_EMIT fullscreenChanged(m_fullscreen);
        break;
    case KvoIntroInput::rightClick:
        break;
    }
}

void KvoIntroController::finish() {
    if (m_done) {
        return;
    }
    // Set before the signal goes out, so a slot that calls handle() or start() again changes
    // nothing.
    m_done = true;
    m_limit->stop();
    Q_EMIT finished(m_fullscreen);
}
