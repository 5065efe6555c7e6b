/*
 * Gives tests read and write access to the playback's own state by binding references to its
 * members: what a test sets through the probe the playback sees, and the other way round. The two
 * helpers build a probe from a playback or from the page that has one. A probe owns nothing, so it
 * must not be used once its playback is gone.
 */
#pragma once

// The playback's internals for tests: the warm-up and its memory, the analyzer's state, the
// count track's and the specials' counters, the idle guard's starts.
#include "audio/kvo_host_playback.h"
#include "main/desktop_page_state.h"

// Its reference members cannot be bound anew, so a probe can be copied but not assigned, and stays
// with the playback it was built from.
class KvoHostPlaybackProbe {
public:
    explicit KvoHostPlaybackProbe(KvoHostPlayback& p)
        : _czPlayAllowed(p._czPlayAllowed), _mainTrackMemory(p._mainTrackMemory),
          _mainTrackMemoryLoads(p._mainTrackMemoryLoads),
          _mainTrackMemoryGeneration(p._mainTrackMemoryGeneration),
          _mainTrackMemoryLimitBytes(p._mainTrackMemoryLimitBytes), _mainTrackDecode(p._mainTrackDecode),
          _mainTrackStream(p._mainTrackStream), _mainTrackWarmupRunning(p._mainTrackWarmupRunning),
          _mainTrackWarmupRerun(p._mainTrackWarmupRerun), _mainTrackWarmupPaused(p._mainTrackWarmupPaused),
          _mainTrackWarmupCompleter(p._mainTrackWarmupCompleter),
          _mainTrackWarmupSignature(p._mainTrackWarmupSignature), _czRepeatsRemaining(p._czRepeatsRemaining),
          _specialLastResumeAt(p._specialLastResumeAt), _specialEarlyEndRetries(p._specialEarlyEndRetries),
          _smoothedAnalyzerBands(p._smoothedAnalyzerBands), _lastAnalyzerFrameAt(p._lastAnalyzerFrameAt),
          _mainTransportGate(p._mainTransportGate), _playbackStartsInProgress(p._playbackStartsInProgress),
          _analyzerAvailable(p._analyzerAvailable), _analyzerLoadedPath(p._analyzerLoadedPath) {}

    bool& _czPlayAllowed;
    KvoMainTrackMemory& _mainTrackMemory;
    KvoOrderedMap<std::shared_ptr<KvoMainTrackMemoryLoad>>& _mainTrackMemoryLoads;
    int& _mainTrackMemoryGeneration;
    std::int64_t& _mainTrackMemoryLimitBytes;
    KvoMainTrackDecode& _mainTrackDecode;
    KvoPcmStreamPtr& _mainTrackStream;
    bool& _mainTrackWarmupRunning;
    bool& _mainTrackWarmupRerun;
    bool& _mainTrackWarmupPaused;
    // This is bound to the playback's pointer, not to the completion behind it. Copy the pointer
    // before waiting, or a change the playback makes meanwhile shows through here.
    std::shared_ptr<KvoCompletion>& _mainTrackWarmupCompleter;
    QString& _mainTrackWarmupSignature;
    int& _czRepeatsRemaining;
    std::optional<KvoMicros>& _specialLastResumeAt;
    int& _specialEarlyEndRetries;
    QList<double>& _smoothedAnalyzerBands;
    std::optional<KvoMicros>& _lastAnalyzerFrameAt;
    KvoMainTransportGate& _mainTransportGate;
    int& _playbackStartsInProgress;
    bool& _analyzerAvailable;
    std::optional<QString>& _analyzerLoadedPath;
};

// A temporary probe is enough to reach one member, since the reference leads into the playback and
// not into the probe.
inline KvoHostPlaybackProbe kvoPlaybackProbe(KvoHostPlayback& playback) {
    return KvoHostPlaybackProbe(playback);
}

inline KvoHostPlaybackProbe kvoPlaybackProbe(const KorvantoDesktopPageState& page) {
    return KvoHostPlaybackProbe(page.hostPlayback());
}
