/*
 * Turns calls on a player into mixer commands, and the mixer's events back into stored state and
 * signals. An operation fills one command and suspends in the engine's execute(); acknowledged()
 * then records a new source, while deliver() handles state, position, duration and completion.
 * Loading a file adds an earlier wait, during which the player can be disposed, destroyed or given
 * a newer source, so setSource() checks for all three before it touches the mixer.
 */
#include "kvo_audio_player.h"

#include "audio/engine/kvo_audio_engine.h"
#include "audio/engine/kvo_audio_error.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

KvoAudioError disposedError() {
    return KvoAudioError(KvoAudioErrorKind::disposed,
                         QStringLiteral("Audio-Player wurde bereits freigegeben"));
}

} // namespace

KvoAudioPlayer::KvoAudioPlayer(KvoAudioEngine& engine, int voice, QString playerId)
    : m_engine(&engine), m_voice(voice), m_playerId(std::move(playerId)) {}

KvoAudioPlayer::~KvoAudioPlayer() {
    m_loadCancel.cancel();
    // After dispose() the removal has already been sent, and after detach() or abandon() there is
    // no engine to tell. The command is posted, because a destructor cannot await it.
    if (m_engine && !m_disposed) {
        m_engine->forgetPlayer(m_voice);
        KvoMixerCommand command;
        command.kind = KvoMixerCommand::Kind::removeVoice;
        command.voice = m_voice;
        m_engine->post(std::move(command));
    }
}

// m_disposed stays as it is: the null engine alone makes usable() false and keeps the destructor
// from posting.
void KvoAudioPlayer::detach() {
    m_loadCancel.cancel();
    m_engine = nullptr;
}

// Copies of a token share one flag, so cancelling the old one reaches the load that holds a copy.
void KvoAudioPlayer::beginLoad(KvoCancelToken cancel) {
    m_loadCancel.cancel();
    m_loadCancel = std::move(cancel);
    ++m_loadGeneration;
}

QCoro::Task<> KvoAudioPlayer::setSource(QString path) {
    if (!usable()) {
        throw disposedError();
    }
    KvoCancelToken cancel;
    beginLoad(cancel);
    const std::uint64_t generation = m_loadGeneration;
    // The player may be destroyed while the file loads; this pointer is then null, where `this`
    // would dangle.
    QPointer<KvoAudioPlayer> self(this);
    KvoAudioEngine::LoadedSource loaded = co_await m_engine->loadSource(path, cancel, m_playerId);
    if (!self || !self->usable()) {
        throw disposedError();
    }
    // With two overlapping calls the first notes generation 1 and the second raises it to 2, so
    // the first ends here even if its decode had finished, and cannot replace the newer source.
    if (generation != self->m_loadGeneration) {
        throw KvoAudioError(KvoAudioErrorKind::cancelled, QStringLiteral("Laden abgebrochen: %1").arg(path), path);
    }
    if (loaded.stream) {
        KvoPcmPtr buffer = loaded.stream->buffer();
        co_await self->replaceSource(std::move(buffer), std::move(path), std::move(loaded.stream));
    } else {
        co_await self->replaceSource(std::move(loaded.pcm), std::move(path));
    }
}

QCoro::Task<> KvoAudioPlayer::releaseSource() {
    if (!usable()) {
        co_return;
    }
    QPointer<KvoAudioPlayer> self(this);
    co_await replaceSource({}, {});
    // acknowledged() sets m_hasSource for an empty source too, so the flag is cleared after the
    // wait, not before it.
    if (self && self->usable()) {
        self->m_hasSource = false;
        self->m_source.clear();
    }
}

QCoro::Task<> KvoAudioPlayer::setSourcePcm(KvoPcmPtr pcm, QString label) {
    if (!usable()) {
        throw disposedError();
    }
    if (!pcm || pcm->format != m_engine->format() || pcm->frames() <= 0) {
        throw KvoAudioError(KvoAudioErrorKind::invalidSource,
                            QStringLiteral("Audiodaten passen nicht zum Audioausgang: %1").arg(label));
    }
    // Comes after the checks, so a rejected source leaves a running load alone. The fresh token
    // belongs to no load; the call is made to cancel the older one and outdate its generation.
    beginLoad(KvoCancelToken{});
    co_await replaceSource(std::move(pcm), std::move(label));
}

QCoro::Task<> KvoAudioPlayer::setSourceStream(KvoPcmStreamPtr stream, QString label) {
    if (!usable()) {
        throw disposedError();
    }
    if (!stream || !stream->begun() || stream->format() != m_engine->format() ||
        stream->status() == KvoPcmStream::Status::failed) {
        throw KvoAudioError(KvoAudioErrorKind::invalidSource,
                            QStringLiteral("Audiodaten passen nicht zum Audioausgang: %1").arg(label));
    }
    beginLoad(KvoCancelToken{});
    // Fetched before the stream is moved: within one argument list the move could happen first and
    // leave a null pointer.
    KvoPcmPtr buffer = stream->buffer();
    co_await replaceSource(std::move(buffer), std::move(label), std::move(stream));
}

QCoro::Task<> KvoAudioPlayer::replaceSource(KvoPcmPtr pcm, QString label, KvoPcmStreamPtr stream) {
    KvoMixerCommand command;
    command.kind = KvoMixerCommand::Kind::setSource;
    command.voice = m_voice;
    command.pcm = std::move(pcm);
    command.stream = std::move(stream);
    command.source = std::move(label);
    co_await m_engine->execute(std::move(command));
}

QCoro::Task<> KvoAudioPlayer::resume() {
    if (!usable()) {
        throw disposedError();
    }
    // Set by acknowledged(), so a first source counts only once the mixer has taken it.
    if (!m_hasSource) {
        throw KvoAudioError(KvoAudioErrorKind::noSource, QStringLiteral("Keine Audioquelle gesetzt"));
    }
    KvoMixerCommand command;
    command.kind = KvoMixerCommand::Kind::resume;
    command.voice = m_voice;
    co_await m_engine->execute(std::move(command));
}

QCoro::Task<> KvoAudioPlayer::pause() {
    if (!usable()) {
        co_return;
    }
    KvoMixerCommand command;
    command.kind = KvoMixerCommand::Kind::pause;
    command.voice = m_voice;
    co_await m_engine->execute(std::move(command));
}

QCoro::Task<> KvoAudioPlayer::stop() {
    if (!usable()) {
        co_return;
    }
    KvoMixerCommand command;
    command.kind = KvoMixerCommand::Kind::stop;
    command.voice = m_voice;
    co_await m_engine->execute(std::move(command));
}

QCoro::Task<> KvoAudioPlayer::seek(std::int64_t positionMs) {
    if (!usable()) {
        co_return;
    }
    KvoMixerCommand command;
    command.kind = KvoMixerCommand::Kind::seek;
    command.voice = m_voice;
    // Far beyond any source (about 30 years), so frame arithmetic cannot overflow.
    constexpr std::int64_t kLatestMs = 1'000'000'000'000;
    // A negative position becomes 0; 1500 ms is frame 72000 at 48000 Hz. The end of the source is
    // left to the mixer, which knows the current length.
    command.frame =
        kvoMsToFrames(std::clamp<std::int64_t>(positionMs, 0, kLatestMs), m_engine->format().sampleRate);
    co_await m_engine->execute(std::move(command));
}

// The volume is stored even if the player is no longer usable. 1.7 becomes 1.0, but infinity, like
// NaN, becomes 0.0.
QCoro::Task<> KvoAudioPlayer::setVolume(double volume) {
    // A gain outside 0..1 (or not a number at all) never reaches the mix.
    m_volume = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0.0;
    if (!usable()) {
        co_return;
    }
    KvoMixerCommand command;
    command.kind = KvoMixerCommand::Kind::setVolume;
    command.voice = m_voice;
    command.gain = static_cast<float>(m_volume);
    co_await m_engine->execute(std::move(command));
}

QCoro::Task<> KvoAudioPlayer::setReleaseMode(KvoReleaseMode mode) {
    m_releaseMode = mode;
    co_return;
}

QCoro::Task<> KvoAudioPlayer::dispose() {
    if (m_disposed) {
        co_return;
    }
    // Set before the wait, so a second call returns at once and deliver() stays silent while the
    // removal is pending.
    m_disposed = true;
    m_loadCancel.cancel();
    m_state = KvoPlayerState::disposed;
    if (!m_engine) {
        co_return;
    }
    m_engine->forgetPlayer(m_voice);
    KvoMixerCommand command;
    command.kind = KvoMixerCommand::Kind::removeVoice;
    command.voice = m_voice;
    co_await m_engine->execute(std::move(command));
}

void KvoAudioPlayer::abandon() {
    m_loadCancel.cancel();
    const bool wasDisposed = std::exchange(m_disposed, true);
    m_state = KvoPlayerState::disposed;
    // Cleared before completeVoice() lets waiting operations run on, so that they find the player
    // unusable.
    KvoAudioEngine* engine = std::exchange(m_engine, nullptr);
    if (!engine) {
        return;
    }
    if (!wasDisposed) {
        engine->forgetPlayer(m_voice);
        KvoMixerCommand command;
        command.kind = KvoMixerCommand::Kind::removeVoice;
        command.voice = m_voice;
        engine->post(std::move(command));
    }
    // Also needed after dispose(), whose own command may still be waiting. It comes last because
    // the resumed code runs on from here.
    engine->completeVoice(m_voice);
}

void KvoAudioPlayer::acknowledged(const KvoMixerEvent& event) {
    if (event.command == KvoMixerCommand::Kind::setSource && !m_disposed) {
        m_source = event.source;
        m_hasSource = true;
    }
}

void KvoAudioPlayer::deliver(const KvoMixerEvent& event) {
    if (m_disposed) {
        return;
    }
    switch (event.kind) {
    case KvoMixerEvent::Kind::state:
        // Stored before the signal, so a slot calling state() sees the new value; the duration is
        // handled alike. A position is only passed on, since position() reads the shared atomic.
        m_state = event.state;
        Q_EMIT stateChanged(event.state);
        break;
    case KvoMixerEvent::Kind::position:
        Q_EMIT positionChanged(event.ms);
        break;
    case KvoMixerEvent::Kind::duration:
        m_duration = event.ms;
        Q_EMIT durationChanged(event.ms);
        break;
    case KvoMixerEvent::Kind::completed:
        Q_EMIT completed();
        break;
    case KvoMixerEvent::Kind::acknowledged:
    case KvoMixerEvent::Kind::released:
        break;
    }
}
