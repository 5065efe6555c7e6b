#pragma once

#include "audio/engine/kvo_analyzer_sink.h"

#include <cstdint>
#include <optional>
#include <vector>

// Keeps every block of a file and wants nothing more at its end: the whole decode, to compare with.
class KvoWholeFileAnalyzerSink final : public KvoAnalyzerSink {
public:
    void begin(std::int32_t rate) override { sampleRate = rate; }
    void consume(const float* block, int frames) override {
        samples.insert(samples.end(), block, block + frames);
    }
    std::optional<std::int64_t> restartRequest() override { return std::nullopt; }
    void beginSegment(std::int64_t /*frame*/) override {}
    bool reachedEnd(std::int64_t /*frames*/) override { return false; }
    bool stopped() const override { return false; }

    std::vector<float> samples;
    std::int32_t sampleRate = 0;
};
