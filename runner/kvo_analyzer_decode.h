#pragma once

#include <QString>

#include <cstdint>
#include <stop_token>
#include <vector>

// The analyzer's view of the audio decoder: a whole file as mono samples.

struct DecodedAudio {
    std::vector<float> samples;  // mono, nominally -1..1, one per frame
    std::int32_t sampleRate = 0; // the rate actually delivered (22,050 Hz requested)
};

// Decodes audio files for the analyzer. The analyzer calls it on its decode worker thread, one
// call per load; a newer load does not wait for an older call, so calls may overlap and an
// implementation must be safe on several threads at once.
class KvoAnalyzerDecoder {
public:
    virtual ~KvoAnalyzerDecoder() = default;

    // Decodes the whole file to mono 16-bit PCM at 22,050 Hz (requested; the delivered rate goes
    // into audio.sampleRate), each frame the mean of its channels divided by 32768. Returns false
    // with one of the texts of kvoAnalyzerDecodeErrorText on failure. Should return soon after
    // stop is requested (its result is then dropped anyway). Never throws.
    virtual bool DecodeAudioFile(const QString& path, DecodedAudio& audio, QString& error,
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
