#pragma once

#include "audio/engine/kvo_audio_player.h"
#include "audio/kvo_completion.h"
#include "audio/kvo_host_playback_host.h"
#include "audio/kvo_host_playback_state.h"
#include "audio/kvo_main_track_memory.h"
#include "audio/kvo_main_transport_gate.h"
#include "model/kvo_team.h"
#include "store/kvo_preferences.h"
#include "util/kvo_clock.h"
#include "util/kvo_json.h"
#include "util/kvo_random.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>

class KvoAudioEngine;
class KvoChannelHub;
class KvoMethodChannel;
class KvoWaveformCache;

// Time points are microseconds since the epoch (0 = the epoch, "never"); durations are microseconds.
using KvoMicros = std::int64_t;

// What the playback takes from outside, so tests can drive time, randomness and sound.
struct KvoHostPlaybackDeps {
    KvoClock& clock;
    KvoPreferences& preferences;
    KvoRandom& random;
    // The engine the four players play on; none: the playback makes one on the default output.
    KvoAudioEngine* audioEngine = nullptr;
    // The waveform analyses the warm-up prepares.
    KvoWaveformCache& waveformCache;
    // The program's channels with the analyzer's "kvo/native_audio"; none: the analyzer calls fail.
    KvoChannelHub* channels = nullptr;
};

// The host's playback: the four players (main track with its cuts, extra tracks, count track,
// training specials) on one engine, the idle guard and the main transport gate, the main-track
// memory and its warm-up, the analyzer bridge with its bands, and the extra tracks' played marks.
// Owned by the page, which reaches it through hostPlayback() and answers its questions as its host.
// The transport state (state()) is what the page shows, publishes and saves.
class KvoHostPlayback : public QObject {
    Q_OBJECT
public:
    KvoHostPlayback(KvoHostPlaybackDeps deps, std::unique_ptr<KvoHostPlaybackHost> host,
                    QObject* parent = nullptr);
    ~KvoHostPlayback() override;

    // The page's set-up: the players' streams, their release mode and the analyzer channel.
    void setUp();
    // The page's disposal: first the analyzer channel and the memory go, later the players' streams
    // and the players are released (disposePlayers).
    void dispose();
    void disposePlayers();
    // The page's end: operations still waiting for a player run on now, then the players and an
    // own engine go. Nothing plays afterwards.
    void releasePlayers();

    KvoHostPlaybackState& state() { return m_state; }
    const KvoHostPlaybackState& state() const { return m_state; }
    KvoAudioEngine& audioEngine() const { return *m_audioEngine; }
    KvoAudioPlayer* mainPlayer() const { return _mainPlayer.get(); }
    KvoAudioPlayer* extraTrackPlayer() const { return _extraTrackPlayer.get(); }
    KvoAudioPlayer* cadenzoPlayer() const { return _cadenzoPlayer.get(); }
    KvoAudioPlayer* hostSpecialPlayer() const { return _hostSpecialPlayer.get(); }
    KvoMicros lastPlaybackActivity() const { return _lastHostPlaybackActivity; }
    bool mainTrackWarmupPaused() const { return _mainTrackWarmupPaused; }
    const KvoMainTrackMemory& mainTrackMemory() const { return _mainTrackMemory; }
    // No warm-up pass runs and no read into memory is under way.
    bool mainTrackWarmupIdle() const { return !_mainTrackWarmupRunning && _mainTrackMemoryLoads.isEmpty(); }
    // Replaces the decode of reads into memory (tests); empty: the engine's decoder.
    void setMainTrackDecode(KvoMainTrackDecode decode) { _mainTrackDecode = std::move(decode); }
    void setMainTrackMemoryLimitBytes(std::int64_t bytes) { _mainTrackMemoryLimitBytes = bytes; }

    // ---- Extra-track played marks (kvo_host_playback_extra_tracks.cpp) ----
    void _prunePlayedExtraTracks(std::optional<KvoMicros> now = std::nullopt);

    // ---- Extra-track playback (kvo_host_playback_extra_tracks.cpp) ----
    QCoro::Task<> _playExtraTrack(KvoExtraTrack track);
    // Sets the file as the extra player's source; a file that cannot be decoded is logged and shown
    // as a notice, and gives false (the player keeps its source).
    QCoro::Task<bool> _setExtraTrackSource(QString file);
    QCoro::Task<> _resetExtraTrack(KvoExtraTrack track);
    QCoro::Task<> _fadeOutExtraTrack(KvoExtraTrack track);
    void _setExtraTrackOutputVolume(double volume);
    void _markExtraTrackPlayedIfNeeded();
    QCoro::Task<> _setExtraTrackFadeOutSeconds(int seconds);
    QCoro::Task<> _setExtraTrackPlayedThresholdPercent(int percent);
    QCoro::Task<> _setExtraTrackPlayedVisibleMinutes(int minutes);
    static int _normalizeExtraTrackPlayedThresholdPercent(int value);

    // ---- Analyzer bridge and spectrum display (kvo_host_playback_analyzer.cpp) ----
    // Calls a method of "kvo/native_audio" and waits at most 3 s for the reply; a platform error,
    // a missing handler or the time-out is thrown to the caller.
    QCoro::Task<> _nativeAudioCall(QString method, QVariantMap arguments = {});
    // The four analyzer operations of the transport: each does nothing once the analyzer is
    // unavailable, and a failed call switches it off for the page's life (logged, never thrown).
    QCoro::Task<> _prepareLinuxSpectrumAnalyzer(QString path);
    QCoro::Task<> _playLinuxSpectrumAnalyzer();
    QCoro::Task<> _pauseLinuxSpectrumAnalyzer();
    QCoro::Task<> _seekLinuxSpectrumAnalyzer(KvoMicros position);
    // One call of the runner on "kvo/native_audio" (method "event" with a map).
    QCoro::Task<> _handleNativeAudioEvent(QString method, QVariant argument);
    // The frame pipeline, in this order.
    void _handleSpectrumBands(const QList<double>& frame);
    void _displayAnalyzerBands(const QList<double>& frame);
    QList<double> _smoothAnalyzerBands(const QList<double>& frame);
    // The bands the main deck shows; the setter notifies only when a band differs.
    QList<double> _mainLiveAnalyzerBands() const { return _mainLiveAnalyzerBandsNotifier; }
    void _setMainLiveAnalyzerBands(const QList<double>& bands);
    // The deck shows no bands and the smoothing starts anew.
    void _clearLiveAnalyzerBands();
    QCoro::Task<> _setAnalyzerDelayMs(int delayMs);
    // Set-up and disposal of the analyzer channel's event handler.
    void _setUpAnalyzerBridge();
    void _disposeAnalyzerBridge();
    bool analyzerAvailable() const { return _analyzerAvailable; }

    // ---- Players, idle guard, transport gate, main-track load (kvo_host_playback_main.cpp) ----
    void _wireAudioPlayers();
    QCoro::Task<> _configureAudioPlayers();
    // Anything plays or is active (or a start is under way); the idle guard is its negation.
    bool _stagePlaybackActive() const;
    // Team create, edit and delete wait while the main track, the count track or a training track plays.
    bool _teamEditRefusedByPlayback() const;
    // Pellar holds incoming events back: anything plays, or a cut or an extra track is active (unlike
    // the idle guard, a running cut capture alone does not count).
    bool _pellarPlaybackBusy() const;
    QCoro::Task<bool> _ensureMainTrackLoaded();
    QCoro::Task<bool> _ensureMainTrackPathLoaded(std::optional<QString> reference);
    QCoro::Task<bool> _ensureMainTrackPathLoadedNow(std::optional<QString> reference);
    // The loaded main track no longer counts (its team or file changed): the next play loads
    // again, and while nothing plays the deck has no position and no duration until a track is
    // loaded or decoded.
    void _forgetLoadedMainTrack();
    // Follows the decode the main player started on (without holding it): when it outgrows the
    // memory the track is logged as longer than stated; when it fails part-way, the track stops and
    // counts as not loaded, with the load's error in the log.
    QCoro::Task<> _watchStreamedMainTrack(KvoPcmStreamPtr stream, QString file);
    // A main track's decode outgrew the length its file states and the memory it was given: logged
    // once per file; `pastWholeMemory` makes it play from its file from now on, from a window.
    void _noteMainTrackLongerThanStated(const QString& file, const KvoPcmStream& stream, bool pastWholeMemory);
    // The current team's track (still `reference`) cannot be played: the deck shows the text
    // instead of a length, the page shows it as a notice (not for a team without a track) and the
    // remotes learn the text and the length 0.
    void _showMainTrackFailure(const QString& reference, const QString& text);
    // The track reference (empty: the team has none) names no file: logged, and shown as
    // _showMainTrackFailure does. Unless always, a failure the deck shows already is not told again
    // (a preload and a warm-up of the same selection).
    void _reportMainTrackNotFound(const QString& reference, bool always);
    double _mainOutputVolume() const;
    void _setMainVolume(int value, std::optional<QString> teamId = std::nullopt);
    // The current team's stored volumes changed elsewhere (a peer's edit): they play at once, on
    // the players a local edit sets; nothing is published or queued, the change's source does that.
    void _takeCurrentTeamVolumes(const KvoTeam& team);
    bool _showNoOutputOverlay() const;
    void _traceTransport(const QString& event, const KvoJson& extra = KvoJson::object());
    void _markHostPlaybackActivity();
    void _setAudioOutputDevice(const QString& name);
    // The file of a main-track reference, or none.
    std::optional<QString> _playbackTrackFile(const QString& reference);

    // ---- Main and cut playback (kvo_host_playback_main.cpp) ----
    QCoro::Task<> _playMain(bool allowActiveCutCapture = false);
    QCoro::Task<> _playCut(int index);
    QCoro::Task<> _finishActiveCut();
    // The main player has stopped at the start: the analyzer follows, no cut is active any more.
    QCoro::Task<> _settleMainStoppedAtStart();
    QCoro::Task<> _pausePlaybackGlobal(bool preserveMainPosition = false);
    QCoro::Task<> _pausePlaybackWithoutReset();
    QCoro::Task<> _seekMain(KvoMicros position);
    QCoro::Task<> _seekMainNow(KvoMicros position);
    QCoro::Task<> _resetMain();
    QCoro::Task<> _togglePauseResetMode();
    // The starts behind _playMain and _playCut once they passed the guard; true when playing.
    QCoro::Task<bool> _startMainPlayback();
    QCoro::Task<bool> _startCutPlayback(int index);

    // ---- Main-track warm-up (kvo_host_playback_warmup.cpp) ----
    QCoro::Task<bool> _prepareCurrentMainTrackAudio(bool announceWait = false);
    QCoro::Task<bool> _loadMainTrackIntoMemory(QString file);
    // The read into memory of the file, started unless one runs; none for no file or a full memory.
    std::shared_ptr<KvoMainTrackMemoryLoad> _startMainTrackMemoryLoad(const QString& file);
    // The running read of the file when the main player may start on it (kvoMainTrackMayStream).
    KvoPcmStreamPtr _startableMainTrackStream(const QString& file) const;
    bool _isMainTrackInMemory(const QString& file) const;
    // The file's decode stated more than the whole memory holds: it is never read into memory
    // again and plays from its file at once.
    bool _isMainTrackPastMemory(const QString& file) const;
    // Starts decoding the file for the main player, which plays it as far as it has come; a
    // decode started so before is cancelled (as it is by every load of another track).
    KvoPcmStreamPtr _startMainTrackFileDecode(const QString& file);
    QCoro::Task<> _warmAllMainTracksInBackground();
    QCoro::Task<> _stopMainTrackWarmupForPlayback();
    void _resumeMainTrackWarmupAfterPlayback();
    void _clearMainTrackMemory();
    QCoro::Task<> _precacheCurrentTeamAudio();
    QCoro::Task<> _preloadCurrentTeamTracks();

    // ---- Count track (kvo_host_playback_cadenzo.cpp) ----
    QCoro::Task<bool> _ensureCzTrackLoaded();
    QCoro::Task<> _playCadenzo();
    QCoro::Task<> _resetCadenzo();
    QCoro::Task<> _handleCadenzoComplete();
    void _setCzRepeat(const QString& repeat);
    static QString _normalizeCzRepeat(const KvoJson& value);
    void _setCzVolume(int value, std::optional<QString> teamId = std::nullopt);
    void _clearCadenzoTrack();
    // Lets the user choose the team's count track from the runtime's Cadenzo folder.
    QCoro::Task<> _pickCadenzoTrack();
    QCoro::Task<> _importCadenzoTrack(KvoTeam team);
    // The chosen or imported count track becomes the team's, is published and loaded.
    void _applyCadenzoTrackChoice(const QString& teamId, const QString& reference);

    // ---- Training specials (kvo_host_playback_training.cpp) ----
    QCoro::Task<> _openHostSpecialMode(QString mode);
    QCoro::Task<> _closeHostSpecialMode();
    QCoro::Task<> _loadHostSpecialTrack(int index);
    QCoro::Task<> _selectHostSpecial(int index);
    QCoro::Task<> _nextHostSpecial();
    QCoro::Task<> _resetHostSpecial();
    QCoro::Task<> _toggleHostSpecialPlayback();
    QCoro::Task<> _setHostSpecialVolume(int value, std::optional<QString> mode = std::nullopt);
    int _activeHostSpecialVolume() const;
    QCoro::Task<> _handleHostSpecialComplete();

    // The page's side, for the operations' helpers.
    KvoHostPlaybackHost& host() const { return *m_host; }
    KvoClock& clock() const { return m_clock; }
    KvoWaveformCache& waveformCache() const { return m_waveformCache; }

private:
    friend class KvoHostPlaybackProbe; // tests reach the internals through it
    // One analyzer call: true on success; on failure the analyzer is switched off and the failure
    // logged after the text. False also when the playback was deleted meanwhile.
    QCoro::Task<bool> _analyzerCall(QString method, QVariantMap arguments, QString failureText);
    KvoMethodChannel* _nativeAudioChannel() const;
    // Reads a file into the memory (kvo_host_playback_warmup.cpp).
    static QCoro::Task<> readIntoMemory(QPointer<KvoHostPlayback> playback, QString file, QString identity,
                                        int generation, std::shared_ptr<KvoMainTrackMemoryLoad> load);

    KvoClock& m_clock;
    KvoPreferences& m_preferences;
    KvoRandom& m_random;
    KvoWaveformCache& m_waveformCache;
    KvoChannelHub* m_channels;
    std::unique_ptr<KvoHostPlaybackHost> m_host;
    // The engine the playback made itself when none was given; released after the players.
    std::unique_ptr<KvoAudioEngine> m_ownedAudioEngine;
    KvoAudioEngine* m_audioEngine = nullptr;
    KvoHostPlaybackState m_state{};

    // The four audio players, made on the engine at construction.
    std::unique_ptr<KvoAudioPlayer> _mainPlayer{};
    std::unique_ptr<KvoAudioPlayer> _extraTrackPlayer{};
    std::unique_ptr<KvoAudioPlayer> _cadenzoPlayer{};
    bool _czPlayAllowed = false;
    std::unique_ptr<KvoAudioPlayer> _hostSpecialPlayer{};
    QList<QMetaObject::Connection> _playerSubscriptions{}; // the player stream subscriptions
    KvoMicros _lastHostPlaybackActivity = 0;
    KvoMainTrackMemory _mainTrackMemory{}; // file identity -> decoded track
    KvoOrderedMap<std::shared_ptr<KvoMainTrackMemoryLoad>> _mainTrackMemoryLoads{}; // by file identity
    int _mainTrackMemoryGeneration = 0;
    std::int64_t _mainTrackMemoryLimitBytes = kvoMainTrackMemoryLimitBytes; // decoded bytes held at most
    KvoMainTrackDecode _mainTrackDecode{}; // the decode of reads into memory; empty: the engine's decoder
    KvoPcmStreamPtr _mainTrackStream{};    // the decode the main player plays from while it runs
    KvoCancelToken _mainTrackFileDecodeCancel{}; // of the decode from the file the main player took last
    QSet<QString> _mainTracksPastMemory{};       // file identities whose decode never fits the memory
    QSet<QString> _mainTracksLongerThanStated{}; // file identities logged as longer than their files state
    bool _mainTrackWarmupRunning = false;
    bool _mainTrackWarmupRerun = false;
    bool _mainTrackWarmupPaused = false;
    std::shared_ptr<KvoCompletion> _mainTrackWarmupCompleter{}; // completes when the running pass ends
    QString _mainTrackWarmupSignature{};
    int _czRepeatsRemaining = 0;
    std::optional<KvoMicros> _specialLastResumeAt{};
    int _specialEarlyEndRetries = 0;
    int _extraTrackOperationGeneration = 0;
    // Value of the live analyzer bands notifier (the page's mainLiveAnalyzerBandsChanged).
    QList<double> _mainLiveAnalyzerBandsNotifier{};
    QList<double> _smoothedAnalyzerBands{};
    std::optional<KvoMicros> _lastAnalyzerFrameAt{};
    KvoMainTransportGate _mainTransportGate{};
    // Playback starts that passed the idle guard and have not finished; the guard counts them.
    int _playbackStartsInProgress = 0;
    KvoMicros _transportStopwatch = 0; // monotonic start of the playback, for trace milliseconds
    bool _transportTraceEnabled = false;
    int _transportTraceSeq = 0;
    int _lastTracedPositionSecond = -1;
    bool _analyzerAvailable = true;
    std::optional<QString> _analyzerLoadedPath{};
    QMetaObject::Connection _nativeAudioSubscription{}; // the handler of the runner's events
};
