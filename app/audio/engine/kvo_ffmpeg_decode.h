#pragma once

#include "audio/engine/kvo_audio_error.h"
#include "audio/engine/kvo_cancel_token.h"
#include "audio/engine/kvo_pcm.h"

#include <QString>

#include <optional>
#include <vector>

// Synchronous decoding with FFmpeg; these run on a worker thread (KvoAudioDecoder runs them there).
// Each decodes the first audio stream of a file completely, polling the token between packets.

struct KvoDecodeFailure {
    KvoAudioErrorKind kind;
    QString message;
};

template <typename T>
struct KvoDecodeResult {
    T value{};
    std::optional<KvoDecodeFailure> failure;

    bool ok() const { return !failure.has_value(); }
};

// Interleaved float PCM in the given format (resampled and remixed as needed).
KvoDecodeResult<KvoPcmPtr> kvoDecodeFileToPcm(const QString& path, KvoAudioFormat format,
                                              const KvoCancelToken& cancel);

// Mono 16-bit PCM at the given rate: the mean of the channels, resampled.
KvoDecodeResult<KvoMonoPcm16> kvoDecodeFileToMono16(const QString& path, int sampleRate,
                                                    const KvoCancelToken& cancel);

// A waveform of `points` values: the peak of |sample| (over all channels) in each of `points`
// equal slices of the file, divided by the file's overall peak; all zeros for silence.
KvoDecodeResult<std::vector<float>> kvoDecodeFileToWaveform(const QString& path, int points,
                                                            const KvoCancelToken& cancel);

// The waveform of per-frame peaks (|sample| of the loudest channel of each frame).
std::vector<float> kvoWaveformFromFramePeaks(const std::vector<float>& framePeaks, int points);
