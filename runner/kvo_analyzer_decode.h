#pragma once

#include "audio/engine/kvo_analyzer_sink.h"

#include <QString>

#include <cstdint>
#include <stop_token>

// The analyzer's view of the audio decoder: a file as mono samples, delivered block by block to a
// sink that keeps what it needs and steers the decode (see KvoAnalyzerSink).

// Decodes audio files for the analyzer. The analyzer calls it on its decode worker thread, one
// call per load; a newer load does not wait for an older call, so calls may overlap and an
// implementation must be safe on several threads at once.
class KvoAnalyzerDecoder {
public:
    virtual ~KvoAnalyzerDecoder() = default;

    // Decodes the file to mono 16-bit PCM at 22,050 Hz (requested; the delivered rate goes to
    // sink.begin), each frame the mean of its channels divided by 32768, into `sink`: begins it,
    // delivers the blocks in order, serves its restart requests between blocks and, at the end of
    // the file, tells it the length with reachedEnd and goes on while that asks for a restart.
    // Returns true once the sink wants nothing more at the end of the file; false with one of the
    // texts of kvoAnalyzerDecodeErrorText on failure, and when stop was requested or the sink
    // stopped the decode elsewhere (should then return soon; its result is dropped anyway).
    // Never throws.
    virtual bool DecodeAudioFile(const QString& path, KvoAnalyzerSink& sink, QString& error,
                                 std::stop_token stop) = 0;
};

// The steps of a decode that can fail, each with its own error text.
enum class KvoAnalyzerDecodeFailure {
    open,             // the file cannot be opened or holds no audio stream
    decoderSetup,     // the decoder or the conversion to 16-bit mono PCM cannot be set up
    unexpectedFormat, // the delivered format has rate 0, no channels, or not 16 bits per sample
    read,             // reading or decoding a packet fails
    noSamples,        // the stream delivered no frame at all
};

// "0x" and a status code as exactly eight upper-case hexadecimal digits (its 32-bit pattern).
QString StatusCodeText(std::int32_t status);

// The German error text of a failed step; the texts of open, decoderSetup and read end with the
// status code.
QString kvoAnalyzerDecodeErrorText(KvoAnalyzerDecodeFailure failure, std::int32_t status = 0);
