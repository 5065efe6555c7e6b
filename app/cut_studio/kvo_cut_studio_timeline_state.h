#pragma once

#include "audio/kvo_waveform_cache.h"
#include "cut_studio/kvo_cut_studio_timeline_painter.h"
#include "model/kvo_eight_count_anchors.h"
#include "util/kvo_clock.h"
#include "widgets/kvo_ui_clock.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The state of the cut studio's timeline: the playhead stays in the centre and the song moves
// under it. While playing, the shown position runs on from the last report by the clock (so the
// waveform scrolls every frame) and follows a report only when it is more than 240 ms off. Taps and
// drags preview a seek target until the host's position arrives within 300 ms of it or 900 ms
// pass; the zoom, a local cue point and the timeline's own copy of the eight-count anchors live as
// long as the state. Times cross to the views as milliseconds and are kept as microseconds.
class KvoCutStudioTimelineState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // Inputs from the view.
    Q_PROPERTY(double positionMs READ positionMs WRITE setPositionMs NOTIFY changed)
    Q_PROPERTY(double durationMs READ durationMs WRITE setDurationMs NOTIFY changed)
    Q_PROPERTY(bool playing READ playing WRITE setPlaying NOTIFY changed)
    // Maps as in the team record: name, start and end in seconds (null when unset).
    Q_PROPERTY(QVariantList cuts READ cuts WRITE setCuts NOTIFY changed)
    Q_PROPERTY(QString waveformPath READ waveformPath WRITE setWaveformPath NOTIFY changed)
    Q_PROPERTY(double audioSyncDelayMs READ audioSyncDelayMs WRITE setAudioSyncDelayMs NOTIFY changed)
    Q_PROPERTY(
        QVariantList eightCountAnchorsMs READ eightCountAnchorsMs WRITE setEightCountAnchorsMs NOTIFY changed)
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY changed)
    // Without a clock the real one is used.
    Q_PROPERTY(KvoUiClock* uiClock READ uiClock WRITE setUiClock NOTIFY changed)
    // What the view shows.
    Q_PROPERTY(double visiblePositionMs READ visiblePositionMs NOTIFY changed)
    Q_PROPERTY(double remainingMs READ remainingMs NOTIFY changed)
    Q_PROPERTY(bool durationKnown READ durationKnown NOTIFY changed)
    Q_PROPERTY(double windowMs READ windowMs NOTIFY changed)
    Q_PROPERTY(int zoomLevel READ zoomLevel NOTIFY changed)
    Q_PROPERTY(bool canZoomIn READ canZoomIn NOTIFY changed)
    Q_PROPERTY(bool canZoomOut READ canZoomOut NOTIFY changed)
    Q_PROPERTY(QVariant cueMs READ cueMs NOTIFY changed)
    Q_PROPERTY(bool dragging READ dragging NOTIFY changed)
    Q_PROPERTY(bool previewing READ previewing NOTIFY changed)
    Q_PROPERTY(bool waveformLoading READ waveformLoading NOTIFY changed)
    Q_PROPERTY(QVariantList localEightCountAnchorsMs READ localEightCountAnchorsMs NOTIFY changed)
    // The frame clock runs (the view repaints every frame while it does).
    Q_PROPERTY(bool clockRunning READ clockRunning NOTIFY changed)

public:
    using WaveformLoader = std::function<QCoro::Task<std::optional<QList<double>>>(
        QString path, KvoWaveformCache::PreviewCallback onPreview)>;

    static constexpr int previewHoldMs = 900;
    static constexpr std::int64_t reanchorMicros = 240'000;
    static constexpr std::int64_t previewArrivedMicros = 300'000;

    explicit KvoCutStudioTimelineState(QObject* parent = nullptr);
    ~KvoCutStudioTimelineState() override;

    // The waveforms of this timeline (the application's cache unless a test sets another); set
    // before the component is complete.
    void setWaveformLoader(WaveformLoader loader);

    double positionMs() const { return static_cast<double>(m_position) / 1000.0; }
    void setPositionMs(double positionMs);
    double durationMs() const { return static_cast<double>(m_duration) / 1000.0; }
    void setDurationMs(double durationMs);
    bool playing() const { return m_playing; }
    void setPlaying(bool playing);
    QVariantList cuts() const { return m_cutMaps; }
    void setCuts(const QVariantList& cuts);
    QString waveformPath() const { return m_waveformPath; }
    void setWaveformPath(const QString& path);
    double audioSyncDelayMs() const { return static_cast<double>(m_audioSyncDelay) / 1000.0; }
    void setAudioSyncDelayMs(double delayMs);
    QVariantList eightCountAnchorsMs() const;
    void setEightCountAnchorsMs(const QVariantList& anchors);
    bool compact() const { return m_compact; }
    void setCompact(bool compact);
    KvoUiClock* uiClock() const { return m_uiClock; }
    void setUiClock(KvoUiClock* clock);

    // Microseconds.
    std::int64_t rawClockPosition() const;
    std::int64_t clockPosition() const;
    std::int64_t visiblePosition() const;
    std::int64_t windowDuration() const;
    std::optional<std::int64_t> cuePosition() const { return m_cue; }
    std::optional<std::int64_t> previewPosition() const { return m_preview; }
    const std::optional<QList<double>>& waveformPeaks() const { return m_peaks; }
    std::optional<std::chrono::microseconds> waveformAudioStart() const { return m_audioStart; }
    const KvoAnchorList& localEightCountAnchors() const { return m_localAnchors; }
    // The canvas's inputs now.
    KvoCutStudioTimelinePaint paintInputs() const;

    double visiblePositionMs() const { return static_cast<double>(visiblePosition()) / 1000.0; }
    double remainingMs() const;
    bool durationKnown() const { return m_duration > 0; }
    double windowMs() const { return static_cast<double>(windowDuration()) / 1000.0; }
    int zoomLevel() const { return m_zoomLevel; }
    bool canZoomIn() const;
    bool canZoomOut() const;
    QVariant cueMs() const;
    bool dragging() const { return m_dragging; }
    bool previewing() const { return m_preview.has_value(); }
    bool waveformLoading() const { return m_waveformLoading; }
    QVariantList localEightCountAnchorsMs() const;
    bool clockRunning() const { return m_clockRunning; }

    // One frame of the running clock: the shown position moves on.
    Q_INVOKABLE void tick();

    // Gestures on a canvas `width` wide; x is local to it. All need a known duration.
    Q_INVOKABLE void previewTap(double x, double width);
    Q_INVOKABLE void commitPreview();
    Q_INVOKABLE void cancelTap();
    Q_INVOKABLE void beginDrag(double x);
    Q_INVOKABLE void updateDrag(double x, double width);
    Q_INVOKABLE void endDrag();
    Q_INVOKABLE void cancelDrag();
    // The time under x (microseconds as a real); 0 with an unknown duration or no width.
    Q_INVOKABLE double positionAtViewportXMs(double x, double width) const;

    // The footer controls.
    Q_INVOKABLE void _zoomIn();
    Q_INVOKABLE void _zoomOut();
    Q_INVOKABLE void _markEightCountOne();
    Q_INVOKABLE void _undoEightCountOne();
    Q_INVOKABLE void _clearEightCounts();
    Q_INVOKABLE void _setOrJumpCue();
    Q_INVOKABLE void _clearCue();

    // Where a "1" marked now belongs, in microseconds: the shown position clamped into the track,
    // while playing moved onto the strongest onset of the loaded waveform nearby. The page asks
    // this of the cut studio's timeline when the tool rail marks.
    Q_INVOKABLE qint64 _positionForEightCountMark() const;

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    // A seek the host is asked for, in milliseconds.
    void seekRequested(double positionMs);
    // The timeline's own controls changed the anchors: the complete new list in milliseconds.
    void eightCountAnchorsEdited(const QVariantList& anchorsMs);

private:
    KvoClock& activeClock() const;
    std::int64_t now() const;
    void reanchor();
    void beginWaveformLoad();
    static QCoro::Task<> runWaveformLoad(QPointer<KvoCutStudioTimelineState> self, WaveformLoader loader,
                                         QString path, int generation);
    void applyWaveformPreview(const QList<double>& levels);
    void setWaveformResult(std::optional<QList<double>> peaks);
    std::optional<std::chrono::microseconds> audioStartOf(const std::optional<QList<double>>& peaks) const;
    void showPreviewUntilArrival(std::int64_t target);
    void stopPreviewTimer();
    void setEightCountAnchors(const KvoAnchorList& anchors);
    void setLocalAnchors(const KvoAnchorList& anchors);

    WaveformLoader m_loader;
    mutable KvoRealClock m_realClock;
    QPointer<KvoUiClock> m_uiClock;
    bool m_complete = false;

    std::int64_t m_position = 0;
    std::int64_t m_duration = 0;
    bool m_playing = false;
    QVariantList m_cutMaps;
    KvoSegmentList m_cuts;
    QString m_waveformPath;
    std::int64_t m_audioSyncDelay = 0;
    KvoAnchorList m_inputAnchors;
    bool m_compact = false;

    bool m_clockRunning = false;
    std::int64_t m_anchorPosition = 0;
    std::int64_t m_anchorTime = 0; // monotonic microseconds of the clock
    std::optional<std::int64_t> m_preview;
    std::optional<std::int64_t> m_cue;
    bool m_dragging = false;
    std::optional<double> m_dragStartX;
    std::optional<std::int64_t> m_dragStartPosition;
    std::unique_ptr<KvoTimer> m_previewTimer;
    std::optional<QList<double>> m_peaks;
    std::optional<std::chrono::microseconds> m_audioStart;
    bool m_waveformLoading = false;
    int m_waveformLoadGeneration = 0;
    int m_zoomLevel = 0;
    KvoAnchorList m_localAnchors;
    QList<std::chrono::microseconds> m_paintAnchors; // m_localAnchors for the canvas, one list per change
};
