#pragma once

#include "audio/engine/kvo_audio_format.h"

#include <cstdint>
#include <memory>
#include <vector>

// Decoded audio in memory: interleaved float samples, nominally -1..1.
struct KvoPcm {
    KvoAudioFormat format;
    std::vector<float> samples;

    std::int64_t frames() const {
        return format.channels > 0 ? static_cast<std::int64_t>(samples.size()) / format.channels : 0;
    }
    std::int64_t durationMs() const { return kvoFramesToMs(frames(), format.sampleRate); }
};

// Sources are immutable once decoded and shared between the players and the mixer.
using KvoPcmPtr = std::shared_ptr<const KvoPcm>;

// The most decoded audio a source loaded from a file is held as a whole (the main tracks kept in
// memory hold as much together): past it the source plays from a bounded window of its decode
// (see KvoPcmStream).
constexpr std::int64_t kvoDecodedSourceLimitBytes = 512LL * 1024 * 1024;

// Mono 16-bit audio, the rendering the spectrum analyzer works on.
struct KvoMonoPcm16 {
    int sampleRate = 0;
    std::vector<std::int16_t> samples;
};
