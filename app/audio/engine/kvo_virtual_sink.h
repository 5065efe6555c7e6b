#pragma once

#include "audio/engine/kvo_audio_output.h"

#include <cstdint>
#include <vector>

class KvoAudioMixer;

// A sink without a device: time is given to it. It keeps `bufferFrames` of mixed audio queued
// ahead of what is "heard", as a device does; each advance renders that much more and hears it.
// Used on one thread only.
class KvoVirtualSink {
public:
    KvoVirtualSink(KvoAudioMixer& mixer, std::int64_t bufferFrames, const KvoAudioOutput::BlockTap& tap);

    // Lets `micros` of playing time pass, rendering in blocks of at most 10 ms and reporting the
    // heard frame after each block.
    void advanceMicros(std::int64_t micros);
    // Applies the mixer's waiting commands and reports the heard frame.
    void applyCommands();

private:
    void renderInto(std::int64_t frames);

    KvoAudioMixer& m_mixer;
    const KvoAudioOutput::BlockTap& m_tap;
    const std::int64_t m_bufferFrames;
    const std::int64_t m_blockFrames;
    std::int64_t m_micros = 0;
    std::int64_t m_heard = 0;
    std::vector<float> m_block;
};
