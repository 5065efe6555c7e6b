#pragma once

#include "kvo_cut_capture_host.h"
#include "model/kvo_eight_count_anchors.h"
#include "util/kvo_clock.h"
#include "util/kvo_random.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

// The cut studio's eight-count marking and live cut capture. A tap marks the "1" that is heard;
// every change of the current program's anchors is saved, queued for the paired hosts and
// published. A first capture press starts a cut at the heard second (and the main track, when it
// is not playing), a second press ends it: the cut fills a blank first cut or is appended, with a
// new revision. Owned by the page, which forwards the views' three eight-count calls to it; every
// other caller asks it directly.
class KvoCutCapture : public QObject {
    Q_OBJECT
public:
    KvoCutCapture(KvoClock& clock, KvoRandom& random, std::unique_ptr<KvoCutCaptureHost> host,
                  QObject* parent = nullptr);
    ~KvoCutCapture() override;

    // ---- Eight-count marking ----
    // Marks a "1" at the heard position of the current team; refused (with a notice) before the last one.
    void _markCurrentEightCountOne();
    void _undoCurrentEightCountOne();
    void _clearCurrentEightCounts();
    // Puts the anchors (sorted) into the current team's active program.
    void _setCurrentEightCountAnchors(const KvoAnchorList& anchors);
    // The position a tap marks: the cut studio timeline's, else the main position.
    std::int64_t _eightCountMarkPosition() const;
    // The workspace's timeline, which the tool rail's "1" asks for its position; null forgets it.
    void _registerCutStudioTimeline(QObject* timelineState);
    QObject* cutStudioTimeline() const { return m_cutStudioTimeline.data(); }

    // ---- Live cut capture ----
    // A team with a track, and nothing else plays or is active.
    bool _canStartCutCapture() const;
    QCoro::Task<> _startCutCapture();
    // Ends the running capture at endOverride (else the main position), pausing first when asked.
    QCoro::Task<> _finishCutCapture(std::optional<std::int64_t> endOverride = std::nullopt,
                                    bool pausePlayback = true);
    // The running capture's start (rounded to the second) and team; none while no capture runs.
    const std::optional<std::int64_t>& captureStart() const { return m_cutCaptureStart; }
    const std::optional<QString>& captureTeamId() const { return m_cutCaptureTeamId; }
    // Each puts the value in place, nothing more (no rebuild, nothing published).
    void setCaptureStart(std::optional<std::int64_t> start) { m_cutCaptureStart = start; }
    void setCaptureTeamId(std::optional<QString> teamId) { m_cutCaptureTeamId = std::move(teamId); }

private:
    KvoClock& m_clock;
    KvoRandom& m_random;
    std::unique_ptr<KvoCutCaptureHost> m_host;
    std::optional<std::int64_t> m_cutCaptureStart{};
    std::optional<QString> m_cutCaptureTeamId{};
    QPointer<QObject> m_cutStudioTimeline{}; // the timeline's state once the cut studio lands
};
