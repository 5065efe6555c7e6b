#pragma once

#include "audio/engine/kvo_audio_decoder.h"
#include "audio/engine/kvo_audio_mixer.h"
#include "audio/engine/kvo_audio_output.h"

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
// they happened. Files are decoded on worker threads of the engine's pool.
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
    // The decoded file; a file that another player holds unchanged is shared instead of decoded again.
    QCoro::Task<KvoPcmPtr> loadSource(QString path, KvoCancelToken cancel);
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
    int m_nextVoice = 1;
    std::uint64_t m_nextCommand = 1;
};
