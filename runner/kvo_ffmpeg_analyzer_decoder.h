#pragma once

#include "kvo_analyzer_decode.h"

// The analyzer's decoder over the audio engine's FFmpeg decoding: the first audio stream of a
// file as mono samples at 22,050 Hz, each frame the mean of its channels' 16-bit values divided
// by 32768, placed on the stream's time line by the decoded blocks' time stamps (a later start is
// padded with zeros, an overlap keeps the earlier samples). A restart the sink asks for seeks a
// little before its frame and drops what comes before it. Holds no state: calls on several
// threads at once are independent. The stop token is checked between packets.
class KvoFfmpegAnalyzerDecoder final : public KvoAnalyzerDecoder {
public:
    static constexpr int kSampleRate = 22050;

    bool DecodeAudioFile(const QString& path, KvoAnalyzerSink& sink, QString& error,
                         std::stop_token stop) override;
};
