/*
 * Drives the mixer by given time instead of a device clock. Construction fills the queue, then
 * each advance renders as many frames as it counts as heard, so the queued lead stays constant.
 */
#include "kvo_virtual_sink.h"

#include "audio/engine/kvo_audio_mixer.h"

#include <algorithm>

KvoVirtualSink::KvoVirtualSink(KvoAudioMixer& mixer, std::int64_t bufferFrames,
                               const KvoAudioOutput::BlockTap& tap)
    : m_mixer(mixer), m_tap(tap), m_bufferFrames(std::max<std::int64_t>(0, bufferFrames)),
      m_blockFrames(std::max<std::int64_t>(1, kvoMsToFrames(10, mixer.format().sampleRate))) {
    // Read before the prefill, so the heard frame trails the rendered one by the buffer length.
    m_heard = m_mixer.renderedFrames();
    // The queue starts full, as a device's does once it runs.
    renderInto(m_bufferFrames);
}

void KvoVirtualSink::renderInto(std::int64_t frames) {
    const int channels = m_mixer.format().channels;
    while (frames > 0) {
        const auto block = static_cast<int>(std::min(frames, m_blockFrames));
        m_block.resize(static_cast<std::size_t>(block) * static_cast<std::size_t>(channels));
        m_mixer.render(m_block.data(), block);
        if (m_tap) {
            m_tap(m_block.data(), block);
        }
        frames -= block;
    }
}

void KvoVirtualSink::advanceMicros(std::int64_t micros) {
    const int rate = m_mixer.format().sampleRate;
    // Subtracting converted running totals keeps rounding from adding up: 10 µs at 48 kHz is 0.48
    // frame, which many small steps converted alone would misstate.
    const std::int64_t before = kvoMicrosToFrames(m_micros, rate);
    m_micros += std::max<std::int64_t>(0, micros);
    std::int64_t due = kvoMicrosToFrames(m_micros, rate) - before;
    while (due > 0) {
        const std::int64_t block = std::min(due, m_blockFrames);
        renderInto(block);
        m_heard += block;
        due -= block;
        m_mixer.report(m_heard);
    }
    // Needed when no frame fell due and the loop was skipped.
    m_mixer.applyCommands();
    m_mixer.report(m_heard);
}

void KvoVirtualSink::applyCommands() {
    m_mixer.applyCommands();
    m_mixer.report(m_heard);
}
