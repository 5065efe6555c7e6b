/*
 * Runs the quick guide as a small state machine: a step index, a simulated playback position and
 * two flags for playing and cue. Actions on the demo controls change the playback fields and, when
 * they match what the current step teaches, move the index on. A repeating timer drives tick(),
 * which advances the position until the demo track ends. Most changes are announced through the
 * single changed() signal, so fields are set first and the signal is emitted last.
 */
#include "kvo_brimlo_guide_state.h"

#include "main/kvo_main_deck_rules.h"
#include "model/kvo_team.h"

#include <algorithm>

namespace {

struct KvoGuideStepText {
    const char* german;
    const char* english;
};

// The order is fixed by the step numbers written out in startLoop(), endCue(), pause() and
// chooseTeam(); moving a text means changing those numbers too.
constexpr KvoGuideStepText guideSteps[KvoBrimloGuideState::steps] = {
    {"Tippe auf den Teamnamen und wähle ein Team.", "Tap the team name and select a team."},
    {"Halte den Play-Button gedrückt: Soundcheck läuft nur solange du hältst.",
     "Hold the Play button: the sound check runs only while you hold it."},
    {"Lass los: Der Soundcheck springt automatisch zurück auf 0.",
     "Release it: the sound check automatically returns to 0."},
    {"Tippe kurz auf Play: Der Auftritt läuft durch.",
     "Tap Play briefly: the performance continues playing."},
    {"Pause hält die Wiedergabe an.", "Pause stops playback temporarily."},
    {"Reset setzt wieder auf 0.", "Reset returns to 0."},
};

} // namespace

KvoBrimloGuideState::KvoBrimloGuideState(QObject* parent) : QObject(parent) {}

KvoBrimloGuideState::~KvoBrimloGuideState() {
    cancelLoop();
}

void KvoBrimloGuideState::setClock(KvoUiClock* clock) {
    if (clock == m_clock) {
        return;
    }
    // The running timer was created by the previous clock, so it is dropped before the switch. No
    // new loop is started here; that takes another startLoop().
    cancelLoop();
    m_clock = clock;
    Q_EMIT clockChanged();
}

void KvoBrimloGuideState::setEnglish(bool english) {
    if (english != m_english) {
        m_english = english;
        Q_EMIT changed();
    }
}

QString KvoBrimloGuideState::stepText() const {
    // The index needs no check here: every method that writes it keeps it within 0..5.
    const KvoGuideStepText& step = guideSteps[m_stepIndex];
    return QString::fromUtf8(m_english ? step.english : step.german);
}

QString KvoBrimloGuideState::counterText() const {
    return QStringLiteral("%1/%2").arg(m_stepIndex + 1).arg(steps);
}

QString KvoBrimloGuideState::nextLabel() const {
    if (m_stepIndex >= steps - 1) {
        return m_english ? QStringLiteral("Finish") : QStringLiteral("Fertig");
    }
    return m_english ? QStringLiteral("Next") : QStringLiteral("Weiter");
}

QVariant KvoBrimloGuideState::demoTeam() const {
    KvoTeam::Fields fields;
    fields.id = QStringLiteral("demo");
    fields.name = m_demoTeamName;
    fields.musicSetup = QStringLiteral("compact");
    fields.track = QStringLiteral("demo.mp3");
    fields.pauseResetMode = false;
    fields.volMain = 100;
    fields.volCz = 100;
    fields.seasonEpoch = 0;
    return kvoTeamViewMap(KvoTeam(fields));
}

QStringList KvoBrimloGuideState::demoTeamNames() const {
    return {QStringLiteral("Blizzard"), QStringLiteral("Storm"), QStringLiteral("Fireflies")};
}

bool KvoBrimloGuideState::loopRunning() const {
    return m_loopTimer && m_loopTimer->isActive();
}

// A null m_loopTimer means no loop, so calling this repeatedly does nothing more. The playback
// flags are left to the caller.
void KvoBrimloGuideState::cancelLoop() {
    if (m_loopTimer) {
        m_loopTimer->stop();
        m_loopTimer.reset();
    }
}

// Starts from the position as it stands, so a tap after pause() resumes. Any earlier loop is
// cancelled first, which keeps two timers from advancing the position together.
void KvoBrimloGuideState::startLoop(bool soundCheck) {
    cancelLoop();
    m_demoCueActive = soundCheck;
    m_demoPlaying = true;
    // Holding moves the guide on only from step 1 to 2, while a tap from any of steps 0 to 3 jumps
    // to 4. Later steps are never moved back.
    if (soundCheck && m_stepIndex == 1) {
        m_stepIndex = 2;
    } else if (!soundCheck && m_stepIndex <= 3) {
        m_stepIndex = 4;
    }
    // The real clock is created only when no clock was set or the set one has gone, and is then
    // kept for later loops.
    if (!m_clock && !m_ownClock) {
        m_ownClock = std::make_unique<KvoRealClock>();
    }
    KvoClock& clock = m_clock ? m_clock->clock() : *m_ownClock;
    m_loopTimer = clock.createTimer();
    m_loopTimer->setSingleShot(false);
    connect(m_loopTimer.get(), &KvoTimer::timeout, this, [this]() { tick(); });
    m_loopTimer->start(tickMs);
    Q_EMIT changed();
}

void KvoBrimloGuideState::tick() {
    if (!m_demoPlaying) {
        return;
    }
    // Each tick adds 80 * 1000 = 80,000 microseconds, so a full run from 0 takes 250 ticks.
    m_demoPosition += std::int64_t{tickMs} * 1000;
    if (m_demoPosition >= demoDurationMicros) {
        m_demoPosition = demoDurationMicros;
        m_demoPlaying = false;
        m_demoCueActive = false;
        cancelLoop();
    }
    Q_EMIT changed();
}

// Without an active cue this returns early, so it neither stops nor rewinds a tapped performance.
void KvoBrimloGuideState::endCue() {
    if (!m_demoCueActive) {
        return;
    }
    cancelLoop();
    m_demoCueActive = false;
    m_demoPlaying = false;
    m_demoPosition = 0;
    if (m_stepIndex == 2) {
        m_stepIndex = 3;
    }
    Q_EMIT changed();
}

// Keeps the position, unlike endCue() and resetDemoPlayback(), which go back to 0.
void KvoBrimloGuideState::pause() {
    cancelLoop();
    m_demoPlaying = false;
    m_demoCueActive = false;
    if (m_stepIndex == 4) {
        m_stepIndex = 5;
    }
    Q_EMIT changed();
}

void KvoBrimloGuideState::resetDemoPlayback() {
    cancelLoop();
    m_demoPlaying = false;
    m_demoCueActive = false;
    m_demoPosition = 0;
    Q_EMIT changed();
}

void KvoBrimloGuideState::restartGuide() {
    cancelLoop();
    m_demoPlaying = false;
    m_demoCueActive = false;
    m_demoPosition = 0;
    m_stepIndex = 0;
    Q_EMIT changed();
}

void KvoBrimloGuideState::advance() {
    if (m_stepIndex >= steps - 1) {
        Q_EMIT closeRequested();
        return;
    }
    ++m_stepIndex;
    Q_EMIT changed();
}

void KvoBrimloGuideState::advanceTo(int step) {
    // For example, 9 becomes 5 and -1 becomes 0.
    m_stepIndex = std::clamp(step, 0, steps - 1);
    Q_EMIT changed();
}

void KvoBrimloGuideState::chooseTeam(const QString& name) {
    m_demoTeamName = name;
    if (m_stepIndex == 0) {
        m_stepIndex = 1;
    }
    Q_EMIT changed();
}

void KvoBrimloGuideState::stop() {
    cancelLoop();
}
