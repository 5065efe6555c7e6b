/*
 * Connects the players on the engine's thread with a mixer that the output drives. Commands go in
 * through post or execute, and the mixer's events come back through a queued call of drain, which
 * hands them one by one to dispatch; an acknowledgement there resumes the coroutine that execute
 * suspended. Loading a file first tries m_sources, whose weak references point to whole decodes,
 * and otherwise starts a decode and returns its result or the stream itself. The maps and the
 * event queue have no lock and rely on being used from the engine's thread alone.
 */
#include "kvo_audio_engine.h"

#include "audio/engine/kvo_audio_error.h"
#include "audio/engine/kvo_audio_player.h"
#include "audio/engine/kvo_device_audio_output.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFuture>
#include <QPointer>

#include <qcorofuture.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Identity of a file's content as far as the file system tells: path, size and modification time.
QString sourceKey(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile()) {
        // An empty key means that the file is not shared: loadSource then neither looks it up nor
        // remembers it.
        return {};
    }
    return QStringLiteral("%1|%2|%3")
        .arg(info.absoluteFilePath())
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch());
}

} // namespace

std::unique_ptr<KvoAudioEngine> KvoAudioEngine::createDefault(int bufferMs) {
    return std::make_unique<KvoAudioEngine>(std::make_unique<KvoDeviceAudioOutput>(bufferMs));
}

// The initialisers depend on the declaration order of the members: m_output must be there before
// m_mixer gets its format, and m_pool before m_decoder takes it.
KvoAudioEngine::KvoAudioEngine(std::unique_ptr<KvoAudioOutput> output, QObject* parent)
    : QObject(parent), m_output(std::move(output)), m_mixer(m_output->format()), m_decoder(m_pool) {
    m_pool.setMaxThreadCount(2);
    m_releasePool.setMaxThreadCount(1);
    // Qt names a pool's threads after the pool when it starts them (debuggers, `top -H`).
    m_pool.setObjectName(QStringLiteral("kvo-decode"));
    m_releasePool.setObjectName(QStringLiteral("kvo-release"));
    KvoAudioOutput* out = m_output.get();
    m_mixer.setWakeHandler([out]() { out->wake(); });
    // Runs on the thread that flushes the mixer's events, so it does no more than queue drain on
    // the engine's thread.
    m_mixer.setEventHandler(
        [this]() { QMetaObject::invokeMethod(this, &KvoAudioEngine::drain, Qt::QueuedConnection); });
    // Started last, because the mixer reads both handlers without a lock.
    m_output->start(m_mixer);
}

KvoAudioEngine::~KvoAudioEngine() {
    // The handlers below are replaced without a lock, so the output is stopped before they are
    // touched.
    m_output->stop();
    m_mixer.setEventHandler({});
    m_mixer.setWakeHandler({});
    const auto players = std::exchange(m_players, {});
    for (const auto& [voice, player] : players) {
        player->detach();
    }
    // Whoever still waits for an operation continues now; the players it may call are inert.
    auto acknowledgements = std::exchange(m_acknowledgements, {});
    // The member map is already empty here, so nothing a resumed waiter does to it can disturb
    // this loop.
    for (auto& [id, acknowledgement] : acknowledgements) {
        acknowledgement->done = true;
        if (auto waiter = std::exchange(acknowledgement->waiter, {})) {
            waiter.resume();
        }
    }
}

std::unique_ptr<KvoAudioPlayer> KvoAudioEngine::createPlayer(const QString& playerId) {
    const int voice = m_nextVoice++;
    std::unique_ptr<KvoAudioPlayer> player(new KvoAudioPlayer(*this, voice, playerId));
    // The map holds bare pointers while the caller owns the player, so forgetPlayer has to remove
    // the entry before the player is gone.
    m_players.emplace(voice, player.get());
    KvoMixerCommand command;
    command.kind = KvoMixerCommand::Kind::addVoice;
    command.voice = voice;
    // The mixer stores the voice's position in milliseconds through this pointer.
    command.position = player->m_position;
    post(std::move(command));
    return player;
}

// Suspends until the acknowledgement with the same id has come through drain and complete.
// completeVoice and the destructor end the wait too, so returning does not prove that the mixer
// applied the command.
QCoro::Task<> KvoAudioEngine::execute(KvoMixerCommand command) {
    auto acknowledgement = std::make_shared<Acknowledgement>();
    acknowledgement->voice = command.voice;
    command.id = m_nextCommand++;
    m_acknowledgements.emplace(command.id, acknowledgement);
    m_mixer.post(std::move(command));
    AcknowledgementAwaiter awaiter{acknowledgement};
    co_await awaiter;
}

void KvoAudioEngine::post(KvoMixerCommand command) {
    m_mixer.post(std::move(command));
}

// The parameters are values because the coroutine goes on after the caller's arguments may be
// gone.
QCoro::Task<KvoAudioEngine::LoadedSource> KvoAudioEngine::loadSource(QString path, KvoCancelToken cancel,
                                                                     QString playerId) {
    const QString key = sourceKey(path);
    if (!key.isEmpty()) {
        const auto found = m_sources.find(key);
        if (found != m_sources.end()) {
            if (KvoPcmPtr shared = found->second.lock()) {
                co_return LoadedSource{std::move(shared), {}};
            }
        }
    }
    // The engine may be destroyed while the coroutine is suspended. After the first co_await its
    // members are reached only through self, and the format is copied beforehand.
    QPointer<KvoAudioEngine> self(this);
    const KvoAudioFormat format = m_mixer.format();
    const KvoPcmStreamPtr stream = m_decoder.decodePcmStream(path, format, cancel, m_sourceLimitBytes);
    // At 48000 Hz the 250 ms are 12000 frames.
    co_await stream->whenReadable(kvoMsToFrames(kStreamStartMs, format.sampleRate));
    if (stream->status() == KvoPcmStream::Status::running && stream->begun() && !stream->windowed() &&
        kvoFramesToMs(stream->expectedFrames(), format.sampleRate) < kStreamMinMs) {
        // A short file is decoded whole (unless it turns out longer than the limit).
        co_await stream->whenSettled();
    }
    if (stream->status() == KvoPcmStream::Status::failed) {
        throw KvoAudioError(stream->failureKind(), stream->failureMessage(), path);
    }
    if (stream->status() == KvoPcmStream::Status::finished) {
        KvoPcmPtr pcm = stream->result();
        if (self && !key.isEmpty()) {
            self->rememberSource(key, pcm);
        }
        co_return LoadedSource{std::move(pcm), {}};
    }
    // The caller is promised a stream that has begun, so one that never did becomes an error here.
    if (!stream->begun()) {
        throw KvoAudioError(KvoAudioErrorKind::undecodable,
                            QStringLiteral("Audiodatei konnte nicht dekodiert werden: %1").arg(path), path);
    }
    if (self) {
        self->watchSource(stream, key, playerId, path);
    }
    co_return LoadedSource{{}, stream};
}

void KvoAudioEngine::watchSource(const KvoPcmStreamPtr& stream, const QString& key, const QString& playerId,
                                 const QString& path) {
    // Stereo takes 2 * 4 = 8 bytes a frame, so a minute at 48000 Hz (2,880,000 frames) counts as
    // 23,040,000 bytes.
    const std::int64_t frameBytes = stream->format().channels * static_cast<std::int64_t>(sizeof(float));
    const std::int64_t statedBytes = stream->expectedFrames() * frameBytes;
    // The stated length alone was past the limit: this is told at once, and there will be no whole
    // result to share.
    if (stream->windowed() && !stream->outgrewStatedLength()) {
        Q_EMIT sourcePlaysFromFile(playerId, path, statedBytes, 0, false);
        return;
    }
    // A window's decode ends once nobody but its writer holds it: the watch must not hold it.
    const std::weak_ptr<KvoPcmStream> watched = stream;
    // With the engine as context the continuation runs on its thread, and not at all once the
    // engine is gone.
    stream->whenSettled().then(this, [this, watched, key, playerId, path, statedBytes, frameBytes]() {
        const KvoPcmStreamPtr settled = watched.lock();
        if (!settled) {
            return;
        }
        if (settled->windowed()) {
            // Settled is not the same as finished: a stream that outgrew the limit gets here as a
            // window while its decode still runs.
            if (settled->status() == KvoPcmStream::Status::running) {
                Q_EMIT sourcePlaysFromFile(playerId, path, statedBytes, settled->availableFrames() * frameBytes,
                                           true);
            }
            return;
        }
        if (settled->status() == KvoPcmStream::Status::finished && !key.isEmpty()) {
            rememberSource(key, settled->result());
        }
    });
}

// The entries are weak and keep no audio in memory; expired ones are swept whenever a new one is
// added.
void KvoAudioEngine::rememberSource(const QString& key, const KvoPcmPtr& pcm) {
    std::erase_if(m_sources, [](const auto& entry) { return entry.second.expired(); });
    m_sources[key] = pcm;
}

// Events still queued for the voice then find no player in dispatch; their acknowledgements
// complete all the same.
void KvoAudioEngine::forgetPlayer(int voice) {
    m_players.erase(voice);
}

void KvoAudioEngine::completeVoice(int voice) {
    std::vector<std::uint64_t> ids;
    for (const auto& [id, acknowledgement] : m_acknowledgements) {
        if (acknowledgement->voice == voice) {
            ids.push_back(id);
        }
    }
    // The map has no order, but ids count upwards, so sorting puts the oldest operation first.
    std::sort(ids.begin(), ids.end());
    // A waiter that runs on may start or complete other operations; each id is looked up anew.
    for (const std::uint64_t id : ids) {
        complete(id);
    }
}

void KvoAudioEngine::drain() {
    for (KvoMixerEvent& event : m_mixer.takeEvents()) {
        m_events.push_back(std::move(event));
    }
    // One event at a time from the member queue: a handler that runs a nested event loop drains
    // the rest in order, and a handler that destroys the engine ends the loop.
    QPointer<KvoAudioEngine> self(this);
    while (self && !m_events.empty()) {
        // Taken out of the queue before it is dispatched, or a nested drain would deliver it a
        // second time.
        KvoMixerEvent event = std::move(m_events.front());
        m_events.pop_front();
        dispatch(event);
    }
}

void KvoAudioEngine::dispatch(KvoMixerEvent& event) {
    if (event.kind == KvoMixerEvent::Kind::released) {
        // Where this held the last reference, the memory goes back on the release thread.
        if (event.pcm || event.stream) {
            m_releasePool.start([pcm = std::move(event.pcm), stream = std::move(event.stream)]() mutable {
                pcm.reset();
                stream.reset();
            });
        }
        return;
    }
    const auto found = m_players.find(event.voice);
    KvoAudioPlayer* player = found != m_players.end() ? found->second : nullptr;
    if (event.kind == KvoMixerEvent::Kind::acknowledged) {
        if (player) {
            // The player sees the acknowledgement before the waiting coroutine goes on.
            player->acknowledged(event);
        }
        complete(event.id);
        return;
    }
    if (player) {
        player->deliver(event);
    }
}

void KvoAudioEngine::complete(std::uint64_t id) {
    const auto found = m_acknowledgements.find(id);
    if (found == m_acknowledgements.end()) {
        // Commands sent with post have no entry, and completeVoice may have completed the
        // operation earlier.
        return;
    }
    const std::shared_ptr<Acknowledgement> acknowledgement = found->second;
    // Erased before the waiter resumes, since the resumed code may change the map; the local
    // reference keeps the object alive.
    m_acknowledgements.erase(found);
    acknowledgement->done = true;
    if (auto waiter = std::exchange(acknowledgement->waiter, {})) {
        waiter.resume();
    }
}
