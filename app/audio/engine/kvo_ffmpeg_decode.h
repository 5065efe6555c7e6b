#pragma once

#include "audio/engine/kvo_analyzer_sink.h"
#include "audio/engine/kvo_audio_error.h"
#include "audio/engine/kvo_cancel_token.h"
#include "audio/engine/kvo_pcm.h"
#include "audio/engine/kvo_pcm_stream.h"

#include <QString>

#include <optional>
#include <vector>

// Synchronous decoding with FFmpeg; these run on a worker thread (KvoAudioDecoder runs them there).
// Each decodes the first audio stream of a file completely, polling the token between packets.

// The step of a decode that failed.
enum class KvoDecodeStage {
    open,    // the file cannot be opened or holds no audio stream
    setup,   // the decoder or the conversion cannot be set up
    format,  // the decoded audio has no usable rate or channel count
    read,    // reading or decoding a packet failed (or the decode was cancelled)
    noAudio, // the stream delivered no audio at all
};

struct KvoDecodeFailure {
    KvoAudioErrorKind kind;
    QString message;
    KvoDecodeStage stage = KvoDecodeStage::read;
    int status = 0; // the FFmpeg error code (AVERROR) behind the failure, 0 when there is none
};

template <typename T> struct KvoDecodeResult {
    T value{};
    std::optional<KvoDecodeFailure> failure;

    bool ok() const { return !failure.has_value(); }
};

// Interleaved float PCM in the given format (resampled and remixed as needed).
KvoDecodeResult<KvoPcmPtr> kvoDecodeFileToPcm(const QString& path, KvoAudioFormat format,
                                              const KvoCancelToken& cancel);

// The same decode into a stream, block by block as decoded: begun with the length the file
// states, finished at the end, or failed with the failure's kind and text (which are also returned).
std::optional<KvoDecodeFailure> kvoDecodeFileToStream(const QString& path, KvoAudioFormat format,
                                                      const KvoCancelToken& cancel, KvoPcmStream& stream);

// Mono 16-bit PCM at the given rate: the mean of the channels, resampled.
KvoDecodeResult<KvoMonoPcm16> kvoDecodeFileToMono16(const QString& path, int sampleRate,
                                                    const KvoCancelToken& cancel);

// Mono audio for the spectrum analyzer, resampled to `sampleRate` and delivered to `sink` block by
// block as decoded: each frame is the mean over the channels of their 16-bit values divided by
// 32768. The decoded blocks are placed on the stream's time line by their time stamps: a block that
// starts later than the audio so far is preceded by silence, and the part of a block that overlaps
// audio already there is dropped (the earlier audio stays). Blocks without a time stamp follow on.
// The sink steers the decode (see KvoAnalyzerSink); the decode ends without a failure once the
// sink wants nothing more at the end of the file, and as cancelled when it stops it elsewhere.
std::optional<KvoDecodeFailure> kvoDecodeFileForAnalyzer(const QString& path, int sampleRate,
                                                         const KvoCancelToken& cancel, KvoAnalyzerSink& sink);

// A waveform of `points` values: the peak of |sample| (over all channels) in each of `points`
// equal slices of the file, divided by the file's overall peak; all zeros for silence.
KvoDecodeResult<std::vector<float>> kvoDecodeFileToWaveform(const QString& path, int points,
                                                            const KvoCancelToken& cancel);

// The waveform of per-frame peaks (|sample| of the loudest channel of each frame).
std::vector<float> kvoWaveformFromFramePeaks(const std::vector<float>& framePeaks, int points);
