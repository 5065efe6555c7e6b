#pragma once

#include <cstdint>
#include <optional>

// Where the spectrum analyzer's decode delivers its mono audio, block by block as it is decoded,
// and what steers that decode: the receiver keeps only what it needs, holds the decode back while
// it wants nothing more (consume waits) and may send it to another place of the file
// (restartRequest). Every call comes from the one thread that decodes.
class KvoAnalyzerSink {
public:
    virtual ~KvoAnalyzerSink() = default;

    // The rate of every block, once before the first one.
    virtual void begin(std::int32_t sampleRate) = 0;
    // The next `frames` mono samples, following on from the last ones (the first ones of the file,
    // or of the frame the last beginSegment named). May wait until the receiver has room.
    virtual void consume(const float* samples, int frames) = 0;
    // Asked between packets: the frame the decode is to go on at, when the receiver wants another
    // place of the file.
    virtual std::optional<std::int64_t> restartRequest() = 0;
    // The blocks from now on start at `frame` (the restart asked for).
    virtual void beginSegment(std::int64_t frame) = 0;
    // The file ends after `frames` frames: waits until the receiver asks for a restart (true) or
    // wants nothing more (false; the decode then ends).
    virtual bool reachedEnd(std::int64_t frames) = 0;
    // The receiver wants nothing more: the decode ends as soon as it sees this.
    virtual bool stopped() const = 0;
};
