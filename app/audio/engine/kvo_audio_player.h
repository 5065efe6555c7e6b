#pragma once

#include "audio/engine/kvo_cancel_token.h"
#include "audio/engine/kvo_pcm.h"
#include "audio/engine/kvo_pcm_stream.h"
#include "audio/engine/kvo_player_state.h"

#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <atomic>
#include <cstdint>
#include <memory>

class KvoAudioEngine;
struct KvoMixerEvent;

// One audio player of the engine (KvoAudioEngine::createPlayer). Every player is independent;
// all are mixed. Used from the UI thread only.
//
// - setSource(path) decodes the file on a worker thread and then replaces the source: the
//   position becomes 0 and the new duration is reported; a playing player plays on with the new
//   source. It throws KvoAudioError when the file cannot be decoded (the old source stays), and a
//   newer setSource cancels an older one that is still decoding (the older one throws).
//   A file whose decoded audio is past the engine's source limit plays from a window of its decode,
//   a long one within it as soon as its first blocks are decoded (see KvoAudioEngine).
// - releaseSource() lets go of the source: the player stops and has none (a load still running
//   goes on).
// - setSourceStream(stream) takes a source that is still being decoded (begun, in the engine's
//   format): it plays as far as it is decoded and waits at the decoded end (see KvoAudioMixer).
//   The duration is the stated one until the decode has finished, then the exact one.
// - resume() plays from the position (from 0 when the position is at the end); it throws without
//   a source. pause() keeps the position, stop() goes to 0 and keeps the source. pause, stop,
//   seek and setVolume on a player without source or after dispose() do nothing.
// - seek(ms) is exact; beyond the end it stops at the end (a playing player then completes).
// - At the end of its source the player reports the state "completed", then completed(); the
//   position stays at the end.
// - setVolume(0..1) is a linear gain applied by the mixer within a few milliseconds, in any
//   state, and kept across sources.
// - Each operation completes once the mixer has applied it. Signals arrive in the order things
//   happened; operations never emit signals from inside themselves.
class KvoAudioPlayer final : public QObject {
    Q_OBJECT
public:
    ~KvoAudioPlayer() override;

    const QString& playerId() const { return m_playerId; }
    KvoPlayerState state() const { return m_state; }
    // The position being heard now, in ms. Right after a jump (seek, stop, new source) it is the
    // jump's target until the audio queued before it has been heard; after pause() it is where
    // playing will go on, while the sink's last queued milliseconds still sound.
    std::int64_t position() const { return m_position->load(); }
    // The duration of the source in ms; 0 without source.
    std::int64_t duration() const { return m_duration; }
    // The path (or label) of the current source; empty without source.
    const QString& source() const { return m_source; }
    bool hasSource() const { return m_hasSource; }
    double volume() const { return m_volume; }
    KvoReleaseMode releaseMode() const { return m_releaseMode; }

    QCoro::Task<> setSource(QString path);
    QCoro::Task<> releaseSource();
    // Generated audio instead of a file; it must have the engine's format and at least one frame.
    QCoro::Task<> setSourcePcm(KvoPcmPtr pcm, QString label = {});
    // A source still being decoded; it must have begun, in the engine's format.
    QCoro::Task<> setSourceStream(KvoPcmStreamPtr stream, QString label = {});
    QCoro::Task<> resume();
    QCoro::Task<> pause();
    QCoro::Task<> stop();
    QCoro::Task<> seek(std::int64_t positionMs);
    QCoro::Task<> setVolume(double volume);
    QCoro::Task<> setReleaseMode(KvoReleaseMode mode);
    // Releases the source and leaves the mix; idempotent. Afterwards the state is "disposed" and
    // no signal is emitted any more.
    QCoro::Task<> dispose();
    // For an owner about to destroy the player: it leaves the mix at once and is inert from now
    // on (as after dispose()), and every operation of it that still waits for the mixer completes
    // now, so the code that awaited them runs on while the owner is still whole, not later from
    // the engine's end with the player (and maybe its owner) gone.
    void abandon();

Q_SIGNALS:
    void stateChanged(KvoPlayerState state);
    void positionChanged(std::int64_t positionMs);
    void durationChanged(std::int64_t durationMs);
    void completed();

private:
    friend class KvoAudioEngine;

    KvoAudioPlayer(KvoAudioEngine& engine, int voice, QString playerId);

    QCoro::Task<> replaceSource(KvoPcmPtr pcm, QString label, KvoPcmStreamPtr stream = {});
    void beginLoad(KvoCancelToken cancel);
    bool usable() const { return m_engine && !m_disposed; }
    void deliver(const KvoMixerEvent& event);
    void acknowledged(const KvoMixerEvent& event);
    // The engine goes away: the player is inert from now on.
    void detach();

    KvoAudioEngine* m_engine;
    const int m_voice;
    const QString m_playerId;
    std::shared_ptr<std::atomic<std::int64_t>> m_position = std::make_shared<std::atomic<std::int64_t>>(0);
    KvoPlayerState m_state = KvoPlayerState::stopped;
    std::int64_t m_duration = 0;
    QString m_source;
    bool m_hasSource = false;
    double m_volume = 1.0;
    KvoReleaseMode m_releaseMode = KvoReleaseMode::stop;
    KvoCancelToken m_loadCancel;
    std::uint64_t m_loadGeneration = 0;
    bool m_disposed = false;
};
