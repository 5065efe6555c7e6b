#pragma once

#include "audio/engine/kvo_audio_decoder.h"
#include "audio/engine/kvo_audio_mixer.h"
#include "audio/engine/kvo_audio_output.h"
#include "audio/engine/kvo_pcm.h"
#include "audio/engine/kvo_pcm_stream.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <qcorotask.h>

#include <coroutine>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <unordered_map>

class KvoAudioPlayer;

// The audio engine of the program: one output, one mixer and any number of players.
//
// Players are used from the UI thread (the thread of the engine). Their commands go to the mixer,
// which applies them on the output's mixing thread; its events (state, position, duration,
// completion, acknowledgements) come back through one queue and are delivered here in the order
// they happened. Files are decoded block by block on the decoder's stream threads: a short one is
// decoded whole before it becomes a source, a long one plays as soon as its first blocks are there,
// and one whose decoded audio is past the source limit plays from a bounded window of its decode.
class KvoAudioEngine final : public QObject {
    Q_OBJECT
public:
    // The engine on the system's default output device (silent, with a note in the log, when
    // there is none).
    static std::unique_ptr<KvoAudioEngine> createDefault(int bufferMs = 40);

    explicit KvoAudioEngine(std::unique_ptr<KvoAudioOutput> output, QObject* parent = nullptr);
    ~KvoAudioEngine() override;

    KvoAudioFormat format() const { return m_mixer.format(); }
    KvoAudioOutput& output() const { return *m_output; }
    // The decoder on the engine's worker threads, for waveforms and analyzer renderings too.
    KvoAudioDecoder& decoder() { return m_decoder; }

    // A new player, mixed with all others. `playerId` names it (for example "cz-preview").
    std::unique_ptr<KvoAudioPlayer> createPlayer(const QString& playerId = {});

    // The most decoded audio a file loaded by a player is held as a whole; past it the player plays
    // from a window of the file's decode (sourcePlaysFromFile tells it). Loads started later use it.
    std::int64_t sourceLimitBytes() const { return m_sourceLimitBytes; }
    void setSourceLimitBytes(std::int64_t bytes) { m_sourceLimitBytes = bytes; }

    // A source that states less decoded audio than this is decoded whole before it plays (that takes
    // a few milliseconds); a longer one starts once its first kStreamStartMs are decoded.
    static constexpr std::int64_t kStreamMinMs = 30'000;
    static constexpr std::int64_t kStreamStartMs = 250;

Q_SIGNALS:
    // The file `path` loaded by the player `playerId` is past the source limit and plays from a
    // window of its decode: it states `statedBytes` of decoded audio, or (`longerThanStated`) it
    // states less but its decode came to hold `decodedBytes`.
    void sourcePlaysFromFile(const QString& playerId, const QString& path, std::int64_t statedBytes,
                             std::int64_t decodedBytes, bool longerThanStated);

private:
    friend class KvoAudioPlayer;

    struct Acknowledgement {
        int voice = 0;
        bool done = false;
        std::coroutine_handle<> waiter;
    };
    struct AcknowledgementAwaiter {
        std::shared_ptr<Acknowledgement> acknowledgement;
        bool await_ready() const noexcept { return acknowledgement->done; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { acknowledgement->waiter = handle; }
        void await_resume() const noexcept {}
    };

    // Posts the command and completes when the mixer has applied it.
    QCoro::Task<> execute(KvoMixerCommand command);
    // Posts the command without waiting.
    void post(KvoMixerCommand command);
    // A loaded file: decoded whole (pcm), or still being decoded or kept as a window (stream, which
    // has begun in the engine's format).
    struct LoadedSource {
        KvoPcmPtr pcm;
        KvoPcmStreamPtr stream;
    };
    // The file for the player `playerId`; a file decoded whole that another player holds unchanged
    // is shared instead of decoded again. Throws KvoAudioError (with the path) when it fails.
    QCoro::Task<LoadedSource> loadSource(QString path, KvoCancelToken cancel, QString playerId);
    // Follows a decode the player goes on with: shares its result once it is whole, tells when it
    // turns out longer than the source limit.
    void watchSource(const KvoPcmStreamPtr& stream, const QString& key, const QString& playerId,
                     const QString& path);
    void rememberSource(const QString& key, const KvoPcmPtr& pcm);
    void forgetPlayer(int voice);
    // Completes every operation of the voice that still waits for the mixer, oldest first.
    void completeVoice(int voice);
    void drain();
    void dispatch(KvoMixerEvent& event);
    void complete(std::uint64_t id);

    std::unique_ptr<KvoAudioOutput> m_output;
    KvoAudioMixer m_mixer;
    QThreadPool m_pool;
    // Frees the sources the mixer let go of (a 3-minute track is 60 MB, whose release takes the
    // UI thread many milliseconds, right inside a start that replaces the source).
    QThreadPool m_releasePool;
    KvoAudioDecoder m_decoder;
    std::unordered_map<int, KvoAudioPlayer*> m_players;
    std::unordered_map<std::uint64_t, std::shared_ptr<Acknowledgement>> m_acknowledgements;
    std::deque<KvoMixerEvent> m_events;
    std::map<QString, std::weak_ptr<const KvoPcm>> m_sources;
    std::int64_t m_sourceLimitBytes = kvoDecodedSourceLimitBytes;
    int m_nextVoice = 1;
    std::uint64_t m_nextCommand = 1;
};
