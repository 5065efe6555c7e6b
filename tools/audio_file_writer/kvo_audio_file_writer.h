#pragma once

#include "audio/engine/kvo_pcm.h"

#include <QString>

#include <cstdint>
#include <functional>

// Writes the audio to `path` with the codec and container its extension stands for:
// .wav (16-bit PCM), .flac, .mp3 (LAME), .m4a (AAC in MP4), .aac (AAC in ADTS), .ogg (Vorbis),
// .opus (Opus in Ogg), .mpeg/.mpg (MPEG-1 Layer II in an MPEG program stream), at `bitRate` bits
// per second where the codec has one. Returns an error text, empty on success.
QString kvoWriteAudioFile(const QString& path, const KvoPcm& pcm, int bitRate = 160000);

// The same for a signal of `frames` frames whose every channel carries value(frame), encoded as it
// is generated: a file of hours without its decoded audio in memory.
QString kvoWriteGeneratedAudioFile(const QString& path, KvoAudioFormat format, std::int64_t frames,
                                   const std::function<float(std::int64_t)>& value, int bitRate = 160000);

// FFmpeg's text for one of its error codes.
QString kvoAvErrorText(int error);
