/*
 * Mixes through a KvoVirtualSink that exists only between start() and stop(); outside that span,
 * clock advances and queued commands do nothing.
 */
#include "kvo_null_audio_output.h"

#include "audio/engine/kvo_audio_mixer.h"

KvoNullAudioOutput::KvoNullAudioOutput(KvoAudioFormat format, int bufferMs, QObject* parent)
    : KvoAudioOutput(parent), m_format(format), m_bufferMs(bufferMs < 0 ? 0 : bufferMs) {}

KvoNullAudioOutput::~KvoNullAudioOutput() = default;

void KvoNullAudioOutput::start(KvoAudioMixer& mixer) {
    m_sink =
        std::make_unique<KvoVirtualSink>(mixer, kvoMsToFrames(m_bufferMs, m_format.sampleRate), blockTap());
}

void KvoNullAudioOutput::stop() {
    m_sink.reset();
}

void KvoNullAudioOutput::wake() {
    // A burst of wakes queues one call: the flag stays set until applyCommands() runs.
    if (!m_wakePending.exchange(true)) {
        QMetaObject::invokeMethod(this, &KvoNullAudioOutput::applyCommands, Qt::QueuedConnection);
    }
}

void KvoNullAudioOutput::applyCommands() {
    // Cleared before the commands are applied, so a wake() arriving meanwhile queues another pass.
    m_wakePending.store(false);
    if (m_sink) {
        m_sink->applyCommands();
    }
}

void KvoNullAudioOutput::advanceMicros(std::int64_t micros) {
    if (m_sink) {
        m_sink->advanceMicros(micros);
    }
}
