/*
 * Holds what the timeline shows, between a host that reports position, duration, cuts and anchors
 * and a canvas that draws paintInputs(). While playing, the position is worked out on reading from
 * an anchor, which is a position and the clock time it was taken at; a preview from a gesture or
 * cue jump overrides it. Gestures and footer actions change local state and ask the host for seeks
 * or anchor edits through signals. Until componentComplete() has run, new inputs neither start a
 * waveform load nor set the clock running. Loads are coroutines, told apart by a generation
 * number.
 */
#include "kvo_cut_studio_timeline_state.h"

#include "audio/kvo_playback_rules.h"
#include "audio/kvo_waveform_analysis.h"
#include "cut_studio/eight_count_grid.h"
#include "cut_studio/kvo_cut_studio_timeline_geometry.h"
#include "cut_studio/kvo_eight_count_marking.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Path and callback are taken by value so that they live in the coroutine's frame while it waits.
QCoro::Task<std::optional<QList<double>>> loadFromCache(QString path,
                                                        KvoWaveformCache::PreviewCallback onPreview) {
    co_return co_await KvoWaveformCache::instance().load(std::move(path), std::move(onPreview));
}

// The clamp keeps the product at 1e15 or below, well inside 64 bits, and a non-finite input counts
// as 0. For example, 1234.5678 ms gives 1,234,568 µs.
std::int64_t microsOfMs(double ms) {
    if (!std::isfinite(ms)) {
        return 0;
    }
    return std::llround(std::clamp(ms, -1e12, 1e12) * 1000.0);
}

// Missing, null, non-numeric and non-finite values all give nullopt, so a cut without a start or
// end stays distinct from one at 0 seconds.
std::optional<double> timelineSecondsOf(const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    return ok && std::isfinite(seconds) ? std::optional<double>(seconds) : std::nullopt;
}

KvoSegment cutOfMap(const QVariantMap& map) {
    return KvoSegment(KvoSegment::Fields{.name = map.value(QStringLiteral("name")).toString(),
                                         .start = timelineSecondsOf(map.value(QStringLiteral("start"))),
                                         .end = timelineSecondsOf(map.value(QStringLiteral("end")))});
}

QVariantList millisecondsOf(const KvoAnchorList& anchors) {
    QVariantList list;
    list.reserve(anchors.size());
    for (const std::chrono::milliseconds anchor : anchors) {
        list.append(static_cast<double>(anchor.count()));
    }
    return list;
}

} // namespace

KvoCutStudioTimelineState::KvoCutStudioTimelineState(QObject* parent)
    : QObject(parent), m_loader(loadFromCache) {}

KvoCutStudioTimelineState::~KvoCutStudioTimelineState() {
    // Loads still running find another generation and change nothing.
    ++m_waveformLoadGeneration;
    m_previewTimer.reset();
}

// An empty loader brings back the cache. A load already running keeps its own copy of the old
// loader, and no new load starts here.
void KvoCutStudioTimelineState::setWaveformLoader(WaveformLoader loader) {
    m_loader = loader ? std::move(loader) : WaveformLoader(loadFromCache);
}

// Position reading and the preview timer both go through this clock, so a replaced UI clock drives
// both.
KvoClock& KvoCutStudioTimelineState::activeClock() const {
    return m_uiClock ? m_uiClock->clock() : m_realClock;
}

std::int64_t KvoCutStudioTimelineState::now() const {
    return activeClock().monotonicMicros();
}

void KvoCutStudioTimelineState::componentComplete() {
    m_complete = true;
    // The setters skipped this until now; without it the elapsed time would be counted from an
    // anchor time that doesn't belong to the current position.
    reanchor();
    m_clockRunning = m_playing;
    setLocalAnchors(m_inputAnchors);
    beginWaveformLoad();
    Q_EMIT changed();
}

void KvoCutStudioTimelineState::setPositionMs(double positionMs) {
    const std::int64_t position = microsOfMs(positionMs);
    // A repeated report is dropped even while playing, so a host that sends the same value twice
    // doesn't pull the running clock back.
    if (position == m_position) {
        return;
    }
    // Storing the report first doesn't disturb the comparison below: while playing,
    // rawClockPosition() reads only the anchor, so the difference is the drift between report and
    // clock.
    m_position = position;
    if (m_complete) {
        // While playing, a report close to the running clock leaves it alone, so the waveform
        // keeps scrolling evenly between reports.
        if (!m_playing || std::llabs(m_position - rawClockPosition()) > reanchorMicros) {
            reanchor();
        }
        // The host has reached a previewed target: the preview gives way to the clock.
        if (!m_dragging && m_preview && std::llabs(m_position - *m_preview) < previewArrivedMicros) {
            stopPreviewTimer();
            m_preview.reset();
        }
    }
    Q_EMIT changed();
}

void KvoCutStudioTimelineState::setDurationMs(double durationMs) {
    const std::int64_t duration = std::max<std::int64_t>(0, microsOfMs(durationMs));
    if (duration == m_duration) {
        return;
    }
    const std::int64_t old = m_duration;
    m_duration = duration;
    if (m_complete) {
        // Levels carry no times of their own, so where the audio starts has to be worked out again
        // for the new duration.
        if (m_peaks) {
            m_audioStart = audioStartOf(m_peaks);
        }
        // While playing, m_position may be older than what the clock shows, and anchoring to it
        // would jump back. The new end takes effect anyway, as rawClockPosition() applies it on
        // reading.
        if (!m_playing) {
            reanchor();
        }
        // A cue goes when it lies past the new end or when a known duration becomes unknown.
        // Shrinking to 60 s drops a cue at 90 s but keeps one at exactly 60 s.
        if (m_cue && ((m_duration > 0 && m_duration < *m_cue) || (old > 0 && m_duration <= 0))) {
            m_cue.reset();
        }
    }
    Q_EMIT changed();
}

void KvoCutStudioTimelineState::setPlaying(bool playing) {
    if (playing == m_playing) {
        return;
    }
    m_playing = playing;
    if (m_complete) {
        // Both switches continue from the last reported position: playing counts on from it, and
        // while paused rawClockPosition() returns it unchanged.
        reanchor();
        m_clockRunning = m_playing;
    }
    Q_EMIT changed();
}

void KvoCutStudioTimelineState::setCuts(const QVariantList& cuts) {
    m_cutMaps = cuts;
    KvoSegmentList list;
    list.reserve(cuts.size());
    for (const QVariant& cut : cuts) {
        list.append(cutOfMap(cut.toMap()));
    }
    // There is no check for equal cuts. A non-empty list is new data on each call, and since the
    // canvas compares lists by shared data, it paints again.
    m_cuts = list;
    Q_EMIT changed();
}

void KvoCutStudioTimelineState::setWaveformPath(const QString& path) {
    if (path == m_waveformPath) {
        return;
    }
    m_waveformPath = path;
    if (m_complete) {
        // Marks kept locally belong to the previous path, so the host's anchors replace them.
        setLocalAnchors(m_inputAnchors);
        beginWaveformLoad();
    }
    Q_EMIT changed();
}

void KvoCutStudioTimelineState::setAudioSyncDelayMs(double delayMs) {
    const std::int64_t delay = microsOfMs(delayMs);
    if (delay == m_audioSyncDelay) {
        return;
    }
    m_audioSyncDelay = delay;
    Q_EMIT changed();
}

QVariantList KvoCutStudioTimelineState::eightCountAnchorsMs() const {
    return millisecondsOf(m_inputAnchors);
}

void KvoCutStudioTimelineState::setEightCountAnchorsMs(const QVariantList& anchors) {
    KvoAnchorList list;
    list.reserve(anchors.size());
    for (const QVariant& anchor : anchors) {
        list.append(std::chrono::milliseconds(std::llround(anchor.toDouble())));
    }
    // Only a new list replaces the local copy, so marks kept locally stay until the host's
    // anchors change.
    if (list == m_inputAnchors) {
        return;
    }
    m_inputAnchors = list;
    if (m_complete) {
        setLocalAnchors(m_inputAnchors);
    }
    Q_EMIT changed();
}

void KvoCutStudioTimelineState::setCompact(bool compact) {
    if (compact == m_compact) {
        return;
    }
    m_compact = compact;
    Q_EMIT changed();
}

void KvoCutStudioTimelineState::setUiClock(KvoUiClock* clock) {
    if (clock == m_uiClock) {
        return;
    }
    stopPreviewTimer();
    m_uiClock = clock;
    // The old time was read from the previous clock and can't be subtracted from the new one's, so
    // it is read again before the next position is worked out.
    m_anchorTime = now();
    Q_EMIT changed();
}

// ---- derived values ----

std::int64_t KvoCutStudioTimelineState::rawClockPosition() const {
    if (!m_playing) {
        return m_position;
    }
    // Anchored at 10 s when the clock read 2.0 s, a reading at 2.5 s gives 10.5 s. An unknown
    // duration leaves the upper end open.
    std::int64_t raw = m_anchorPosition + (now() - m_anchorTime);
    if (m_duration > 0) {
        raw = std::min(raw, m_duration);
    }
    return std::max<std::int64_t>(raw, 0);
}

// The sync delay is applied on reading, which leaves setPositionMs() comparing the host's reports
// with the uncompensated clock.
std::int64_t KvoCutStudioTimelineState::clockPosition() const {
    return kvoCompensatedPlaybackPosition(m_audioSyncDelay, m_duration, m_playing, rawClockPosition());
}

std::int64_t KvoCutStudioTimelineState::visiblePosition() const {
    return m_preview ? *m_preview : clockPosition();
}

std::int64_t KvoCutStudioTimelineState::windowDuration() const {
    return kvoCutStudioTimelineWindow(m_zoomLevel, m_compact);
}

double KvoCutStudioTimelineState::remainingMs() const {
    const std::int64_t visible = visiblePosition();
    return visible >= m_duration ? 0.0 : static_cast<double>(m_duration - visible) / 1000.0;
}

bool KvoCutStudioTimelineState::canZoomIn() const {
    return m_zoomLevel < kvoTimelineZoomMax;
}

bool KvoCutStudioTimelineState::canZoomOut() const {
    return m_zoomLevel > kvoTimelineZoomMin;
}

// QML gets null for an unset cue; an invalid QVariant would arrive there as undefined.
QVariant KvoCutStudioTimelineState::cueMs() const {
    return m_cue ? QVariant(static_cast<double>(*m_cue) / 1000.0) : QVariant::fromValue(nullptr);
}

QVariantList KvoCutStudioTimelineState::localEightCountAnchorsMs() const {
    return millisecondsOf(m_localAnchors);
}

// The lists are handed over by implicit sharing. Unchanged cuts, levels and anchors therefore keep
// their data, which is what the canvas compares to decide whether to paint again.
KvoCutStudioTimelinePaint KvoCutStudioTimelineState::paintInputs() const {
    return KvoCutStudioTimelinePaint{.position = visiblePosition(),
                                     .duration = m_duration,
                                     .cuts = m_cuts,
                                     .compact = m_compact,
                                     .windowDuration = windowDuration(),
                                     .cue = m_cue,
                                     .peaks = m_peaks,
                                     .contentStart = m_audioStart,
                                     .anchors = m_paintAnchors};
}

// Positions are worked out on reading, so a tick only has to announce that they have moved on.
void KvoCutStudioTimelineState::tick() {
    if (m_clockRunning) {
        Q_EMIT changed();
    }
}

void KvoCutStudioTimelineState::reanchor() {
    m_anchorPosition = m_position;
    m_anchorTime = now();
}

// ---- gestures ----

double KvoCutStudioTimelineState::positionAtViewportXMs(double x, double width) const {
    // Offsets count from what is under the centre playhead now, so during a preview they count
    // from the previewed position and not from the clock.
    const std::int64_t base = m_preview ? *m_preview : clockPosition();
    return static_cast<double>(kvoTimelinePositionAtX(base, windowDuration(), x, width, m_duration)) / 1000.0;
}

void KvoCutStudioTimelineState::previewTap(double x, double width) {
    if (!durationKnown()) {
        return;
    }
    // A timer left from an earlier jump would clear the new preview in the middle of the tap. No
    // seek is asked for yet: commitPreview() does that, and cancelTap() drops the preview.
    stopPreviewTimer();
    m_dragging = false;
    m_preview = microsOfMs(positionAtViewportXMs(x, width));
    Q_EMIT changed();
}

void KvoCutStudioTimelineState::commitPreview() {
    if (!m_preview) {
        return;
    }
    m_dragging = false;
    m_dragStartX.reset();
    m_dragStartPosition.reset();
    showPreviewUntilArrival(*m_preview);
}

void KvoCutStudioTimelineState::cancelTap() {
    m_dragging = false;
    m_preview.reset();
    Q_EMIT changed();
}

void KvoCutStudioTimelineState::beginDrag(double x) {
    if (!durationKnown()) {
        return;
    }
    stopPreviewTimer();
    // While this is set, host reports near the preview don't end it in setPositionMs().
    m_dragging = true;
    m_dragStartX = x;
    // The start is kept for the whole drag and each move is measured from it, so small steps don't
    // add up rounding errors and the running clock doesn't shift the result. A preview still on
    // show is picked up where it stands.
    m_dragStartPosition = visiblePosition();
    Q_EMIT changed();
}

void KvoCutStudioTimelineState::updateDrag(double x, double width) {
    // Also catches moves whose beginDrag() was refused for an unknown duration, and a width of
    // NaN.
    if (!m_dragStartX || !m_dragStartPosition || !(width > 0)) {
        return;
    }
    m_preview =
        kvoTimelineDragPosition(*m_dragStartPosition, *m_dragStartX, x, width, windowDuration(), m_duration);
    Q_EMIT changed();
}

void KvoCutStudioTimelineState::endDrag() {
    // A drag without a move normally has no preview and so asks for no seek. If one was still held
    // from an earlier jump, it is committed again.
    if (m_preview) {
        commitPreview();
        return;
    }
    m_dragging = false;
    m_dragStartX.reset();
    m_dragStartPosition.reset();
    Q_EMIT changed();
}

void KvoCutStudioTimelineState::cancelDrag() {
    m_dragging = false;
    m_preview.reset();
    m_dragStartX.reset();
    m_dragStartPosition.reset();
    Q_EMIT changed();
}

// Asks the host for the target and keeps showing it until the host's position arrives near it or
// the hold time passes.
void KvoCutStudioTimelineState::showPreviewUntilArrival(std::int64_t target) {
    // Target and flag are set before the signals because a host may answer inside seekRequested:
    // setPositionMs() then already finds the preview and can end it.
    m_dragging = false;
    m_preview = target;
    Q_EMIT changed();
    Q_EMIT seekRequested(static_cast<double>(target) / 1000.0);
    stopPreviewTimer();
    // A fresh timer per jump comes from the clock in use now, and replacing the old one destroys
    // it together with its connection.
    m_previewTimer = activeClock().createTimer();
    m_previewTimer->setSingleShot(true);
    connect(m_previewTimer.get(), &KvoTimer::timeout, this, [this] {
        if (m_dragging) {
            return;
        }
        m_preview.reset();
        Q_EMIT changed();
    });
    m_previewTimer->start(previewHoldMs);
}

void KvoCutStudioTimelineState::stopPreviewTimer() {
    if (m_previewTimer) {
        m_previewTimer->stop();
    }
}

// ---- footer controls ----

void KvoCutStudioTimelineState::_zoomIn() {
    if (canZoomIn()) {
        ++m_zoomLevel;
        Q_EMIT changed();
    }
}

void KvoCutStudioTimelineState::_zoomOut() {
    if (canZoomOut()) {
        --m_zoomLevel;
        Q_EMIT changed();
    }
}

// The first call stores the visible position, a preview's included. Later calls seek to it, until
// _clearCue() or a change of duration removes it.
void KvoCutStudioTimelineState::_setOrJumpCue() {
    if (!durationKnown()) {
        return;
    }
    if (!m_cue) {
        m_cue = visiblePosition();
        Q_EMIT changed();
        return;
    }
    showPreviewUntilArrival(*m_cue);
}

void KvoCutStudioTimelineState::_clearCue() {
    if (m_cue) {
        m_cue.reset();
        Q_EMIT changed();
    }
}

qint64 KvoCutStudioTimelineState::_positionForEightCountMark() const {
    const std::int64_t position = kvoTimelineClampPosition(visiblePosition(), m_duration);
    // Only marks set during playback are moved to fit the waveform; a paused position, or one
    // without levels, is taken as it stands.
    if (m_playing && m_peaks && !m_peaks->isEmpty()) {
        return kvoSnapLiveMarkToWaveform(KvoChronoMicros(m_duration), *m_peaks, KvoChronoMicros(position))
            .count();
    }
    return position;
}

void KvoCutStudioTimelineState::_markEightCountOne() {
    if (!durationKnown()) {
        return;
    }
    // No value means the mark changes nothing, so neither the canvas nor the host is told.
    if (const auto next = kvoPlaceTimelineEightCountMark(m_localAnchors, _positionForEightCountMark())) {
        setEightCountAnchors(*next);
    }
}

void KvoCutStudioTimelineState::_undoEightCountOne() {
    if (!m_localAnchors.isEmpty()) {
        // Removes the last entry of the list, whether it was marked here or came from the host.
        setEightCountAnchors(m_localAnchors.first(m_localAnchors.size() - 1));
    }
}

void KvoCutStudioTimelineState::_clearEightCounts() {
    if (!m_localAnchors.isEmpty()) {
        setEightCountAnchors({});
    }
}

// Edits work on the millisecond list and the canvas draws the microsecond one; setting both here
// keeps them in step.
void KvoCutStudioTimelineState::setLocalAnchors(const KvoAnchorList& anchors) {
    m_localAnchors = anchors;
    // A list of its own, so the canvas sees the change by identity.
    QList<KvoChronoMicros> paintAnchors;
    paintAnchors.reserve(anchors.size());
    for (const std::chrono::milliseconds anchor : anchors) {
        paintAnchors.append(anchor);
    }
    m_paintAnchors = paintAnchors;
}

void KvoCutStudioTimelineState::setEightCountAnchors(const KvoAnchorList& anchors) {
    // The edit shows at once, without waiting for the host. If the host sends the same list back,
    // setting it again changes no values.
    setLocalAnchors(anchors);
    Q_EMIT changed();
    Q_EMIT eightCountAnchorsEdited(millisecondsOf(anchors));
}

// ---- waveform ----

std::optional<KvoChronoMicros>
KvoCutStudioTimelineState::audioStartOf(const std::optional<QList<double>>& peaks) const {
    if (!peaks || m_duration <= 0) {
        return std::nullopt;
    }
    return kvoWaveformAudioStart(*peaks, KvoChronoMicros(m_duration));
}

void KvoCutStudioTimelineState::beginWaveformLoad() {
    // Raised before the check for an empty path, so clearing the path also cuts off a load still
    // running. For paths a, b, a the generations differ, and the first load's result is dropped
    // although its path matches again.
    const int generation = ++m_waveformLoadGeneration;
    const QString path = m_waveformPath.trimmed();
    m_peaks.reset();
    m_audioStart.reset();
    m_waveformLoading = !path.isEmpty();
    // No signal is sent here, as both callers emit changed() afterwards.
    if (path.isEmpty()) {
        return;
    }
    // Runs on by itself; previews and the result count only while the generation is this one.
    runWaveformLoad(QPointer<KvoCutStudioTimelineState>(this), m_loader, path, generation);
}

// Everything needed is passed by value into the coroutine's frame, so it may outlive the object.
// The QPointer turns null once the object is gone, and it is tested before each use.
QCoro::Task<> KvoCutStudioTimelineState::runWaveformLoad(QPointer<KvoCutStudioTimelineState> self,
                                                         WaveformLoader loader, QString path,
                                                         int generation) {
    std::optional<QList<double>> peaks;
    try {
        auto onPreview = [self, generation](const QList<double>& levels) {
            if (self && self->m_waveformLoadGeneration == generation) {
                self->applyWaveformPreview(levels);
            }
        };
        peaks = co_await loader(path, onPreview);
    } catch (...) {
        // A loader that throws counts as having no waveform: the empty result still ends the
        // loading state and replaces preview levels.
        peaks.reset();
    }
    if (!self || self->m_waveformLoadGeneration != generation) {
        co_return;
    }
    self->setWaveformResult(std::move(peaks));
}

// Preview levels are drawn like final ones, but m_waveformLoading stays set until
// setWaveformResult().
void KvoCutStudioTimelineState::applyWaveformPreview(const QList<double>& levels) {
    m_peaks = levels;
    m_audioStart = audioStartOf(m_peaks);
    Q_EMIT changed();
}

void KvoCutStudioTimelineState::setWaveformResult(std::optional<QList<double>> peaks) {
    m_peaks = std::move(peaks);
    m_audioStart = audioStartOf(m_peaks);
    m_waveformLoading = false;
    Q_EMIT changed();
}
