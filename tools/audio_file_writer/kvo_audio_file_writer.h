#pragma once

#include "audio/engine/kvo_pcm.h"

#include <QString>

// Writes the audio to `path` with the codec and container its extension stands for:
// .wav (16-bit PCM), .flac, .mp3 (LAME), .m4a (AAC in MP4), .aac (AAC in ADTS), .ogg (Vorbis),
// .opus (Opus in Ogg), .mpeg/.mpg (MPEG-1 Layer II in an MPEG program stream), at `bitRate` bits
// per second where the codec has one. Returns an error text, empty on success.
QString kvoWriteAudioFile(const QString& path, const KvoPcm& pcm, int bitRate = 160000);

// FFmpeg's text for one of its error codes.
QString kvoAvErrorText(int error);
