/*
 * Keeps a track's eight-count block and count in step with the playback position. A new path or
 * duration starts an asynchronous waveform load that finds where the audio starts, while anchors
 * and position just recompute the count. Both routes end in updateCount, which shows nothing until
 * the audio start is settled. A generation number ties each load to the inputs it began with, so a
 * late result cannot overwrite a newer one.
 */
#include "kvo_eight_count_badge_state.h"

#include "audio/kvo_waveform_analysis.h"
#include "audio/kvo_waveform_cache.h"
#include "cut_studio/eight_count_grid.h"

#include <QPointer>

#include <cmath>

namespace {

// The path is taken by value so that the coroutine owns it while suspended.
QCoro::Task<std::optional<QList<double>>> loadFromCache(QString path) {
    co_return co_await KvoWaveformCache::instance().load(std::move(path));
}

// Being a local static, the loader is built on first use. Each badge copies it when constructed,
// so replacing it affects later badges and not existing ones.
KvoEightCountBadgeState::WaveformLoader& defaultLoader() {
    static KvoEightCountBadgeState::WaveformLoader loader = loadFromCache;
    return loader;
}

// Zero, negative and non-finite values become 0; the finite check must precede llround, which has
// no defined result for them. Others round to whole microseconds: 1234.5678 ms gives 1234568.
std::chrono::microseconds badgeMicrosOfMs(double ms) {
    if (!std::isfinite(ms) || ms <= 0) {
        return std::chrono::microseconds(0);
    }
    return std::chrono::microseconds(static_cast<std::int64_t>(std::llround(ms * 1000.0)));
}

} // namespace

KvoEightCountBadgeState::KvoEightCountBadgeState(QObject* parent)
    : QObject(parent), m_loader(defaultLoader()) {}

KvoEightCountBadgeState::~KvoEightCountBadgeState() {
    // A QPointer turns null only in the QObject destructor, so the raised generation already makes
    // a running load stale before that.
    ++m_loadGeneration;
}

void KvoEightCountBadgeState::setDefaultLoader(WaveformLoader loader) {
    // An empty function restores the waveform cache.
    defaultLoader() = loader ? std::move(loader) : WaveformLoader(loadFromCache);
}

void KvoEightCountBadgeState::componentComplete() {
    // QML assigns the initial properties before this call, so the setters hold back and one load
    // covers them all.
    m_complete = true;
    loadContentStart();
}

void KvoEightCountBadgeState::setWaveformPath(const QString& path) {
    if (path == m_waveformPath) {
        return;
    }
    m_waveformPath = path;
    Q_EMIT inputsChanged();
    if (m_complete) {
        loadContentStart();
    }
}

void KvoEightCountBadgeState::setDurationMs(double durationMs) {
    const auto duration = badgeMicrosOfMs(durationMs);
    if (duration == m_duration) {
        return;
    }
    m_duration = duration;
    Q_EMIT inputsChanged();
    if (m_complete) {
        // The audio start is computed from the waveform and the duration together, so a new
        // duration needs a new load, not just a new count.
        loadContentStart();
    } else {
        updateCount();
    }
}

void KvoEightCountBadgeState::setAnchorsMs(const QVariantList& anchors) {
    if (anchors == m_anchorsMs) {
        return;
    }
    m_anchorsMs = anchors;
    m_anchors.clear();
    for (const QVariant& anchor : anchors) {
        // An anchor that is not a number converts to 0 and is kept as an anchor at the start, so
        // the two lists stay equally long.
        m_anchors.append(badgeMicrosOfMs(anchor.toDouble()));
    }
    Q_EMIT inputsChanged();
    updateCount();
}

void KvoEightCountBadgeState::setPositionMs(double positionMs) {
    const auto position = badgeMicrosOfMs(positionMs);
    if (position == m_position) {
        return;
    }
    m_position = position;
    Q_EMIT inputsChanged();
    updateCount();
}

void KvoEightCountBadgeState::loadContentStart() {
    // If track A starts load 1 and track B then starts load 2, A's result finds 1 against 2 and is
    // dropped.
    const int generation = ++m_loadGeneration;
    const QString path = m_waveformPath.trimmed();
    m_contentStart.reset();
    // Without a path there is nothing to wait for, and the count comes from the anchors alone.
    // With one, the badge is cleared by the update below until the load ends.
    m_contentStartReady = path.isEmpty();
    Q_EMIT contentStartChanged();
    updateCount();
    if (path.isEmpty()) {
        return;
    }
    // Runs on by itself; its result is applied only while the generation is still this one.
    runLoad(QPointer<KvoEightCountBadgeState>(this), m_loader, path, generation, m_duration);
}

// Static, with its arguments by value, so that nothing relies on the badge being alive across the
// wait; self is tested before its first use.
QCoro::Task<> KvoEightCountBadgeState::runLoad(QPointer<KvoEightCountBadgeState> self, WaveformLoader loader,
                                               QString path, int generation,
                                               std::chrono::microseconds duration) {
    std::optional<QList<double>> waveform;
    try {
        waveform = co_await loader(path);
    } catch (...) {
        // A failed load counts as having no waveform: the badge still becomes ready and falls back
        // to the anchors.
        waveform.reset();
    }
    if (!self || self->m_loadGeneration != generation) {
        co_return;
    }
    self->m_contentStart = waveform ? kvoWaveformAudioStart(*waveform, duration) : std::nullopt;
    self->m_contentStartReady = true;
    Q_EMIT self->contentStartChanged();
    self->updateCount();
}

void KvoEightCountBadgeState::updateCount() {
    std::optional<KvoEightCountPosition> at;
    if (m_contentStartReady) {
        at = kvoEightCountAtPosition(m_anchors, m_contentStart, m_position, m_duration);
    }
    // Block 0 stands for no position, which is what hasPosition tests.
    const int block = at ? at->blockNumber : 0;
    const int count = at ? at->count : 0;
    // Positions within the same count change nothing, so frequent position updates do not cause as
    // many signals.
    if (block != m_blockNumber || count != m_count) {
        m_blockNumber = block;
        m_count = count;
        Q_EMIT countChanged();
    }
}
