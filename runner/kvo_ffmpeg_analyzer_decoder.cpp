#include "kvo_ffmpeg_analyzer_decoder.h"

#include "audio/engine/kvo_cancel_token.h"
#include "audio/engine/kvo_ffmpeg_decode.h"

#include <cerrno>
#include <exception>
#include <utility>

namespace {

KvoAnalyzerDecodeFailure failureOf(KvoDecodeStage stage) {
    switch (stage) {
    case KvoDecodeStage::open:
        return KvoAnalyzerDecodeFailure::open;
    case KvoDecodeStage::setup:
        return KvoAnalyzerDecodeFailure::decoderSetup;
    case KvoDecodeStage::format:
        return KvoAnalyzerDecodeFailure::unexpectedFormat;
    case KvoDecodeStage::read:
        return KvoAnalyzerDecodeFailure::read;
    case KvoDecodeStage::noAudio:
        return KvoAnalyzerDecodeFailure::noSamples;
    }
    return KvoAnalyzerDecodeFailure::read;
}

} // namespace

bool KvoFfmpegAnalyzerDecoder::DecodeAudioFile(const QString& path, DecodedAudio& audio, QString& error,
                                               std::stop_token stop) {
    try {
        const KvoCancelToken cancel;
        // Cancels at once when stop was requested before the decode began.
        const std::stop_callback onStop(stop, [cancel]() { cancel.cancel(); });
        KvoDecodeResult<KvoAnalyzerPcm> result = kvoDecodeFileForAnalyzer(path, kSampleRate, cancel);
        if (!result.ok()) {
            error = kvoAnalyzerDecodeErrorText(failureOf(result.failure->stage), result.failure->status);
            return false;
        }
        if (result.value.samples.empty()) {
            error = kvoAnalyzerDecodeErrorText(KvoAnalyzerDecodeFailure::noSamples);
            return false;
        }
        if (result.value.sampleRate <= 0) {
            error = kvoAnalyzerDecodeErrorText(KvoAnalyzerDecodeFailure::unexpectedFormat);
            return false;
        }
        audio.samples = std::move(result.value.samples);
        audio.sampleRate = result.value.sampleRate;
        return true;
    } catch (const std::exception&) {
        // Out of memory or a failed thread primitive: this file is not analysed, nothing else.
        error = kvoAnalyzerDecodeErrorText(KvoAnalyzerDecodeFailure::read, -ENOMEM);
        return false;
    } catch (...) {
        error = kvoAnalyzerDecodeErrorText(KvoAnalyzerDecodeFailure::read);
        return false;
    }
}
