/*
 * Runs the engine's file decode for the analyzer and translates its outcome: a stop request
 * becomes a cancel, a failure stage becomes an error text, and exceptions end here as a false
 * result.
 */
#include "kvo_ffmpeg_analyzer_decoder.h"

#include "audio/engine/kvo_cancel_token.h"
#include "audio/engine/kvo_ffmpeg_decode.h"

#include <cerrno>
#include <exception>
#include <optional>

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
    // Reached by a value outside the enumerators, which is reported as a read failure.
    return KvoAnalyzerDecodeFailure::read;
}

} // namespace

bool KvoFfmpegAnalyzerDecoder::DecodeAudioFile(const QString& path, KvoAnalyzerSink& sink, QString& error,
                                               std::stop_token stop) {
    try {
        // Declared before the stop callback, which is therefore destroyed first. Its destructor
        // waits for a callback running on another thread, so no cancel is still under way when the
        // token goes.
        const KvoCancelToken cancel;
        // Cancels at once when stop was requested before the decode began.
        const std::stop_callback onStop(stop, [cancel]() { cancel.cancel(); });
        const std::optional<KvoDecodeFailure> failure = kvoDecodeFileForAnalyzer(path, kSampleRate, cancel, sink);
        if (failure) {
            error = kvoAnalyzerDecodeErrorText(failureOf(failure->stage), failure->status);
            return false;
        }
        return true;
    } catch (const std::exception&) {
        // Out of memory or a failed thread primitive: this file is not analysed, nothing else.
        error = kvoAnalyzerDecodeErrorText(KvoAnalyzerDecodeFailure::read, -ENOMEM);
        return false;
    } catch (...) {
        // An exception of unknown type has no status to show; the default 0 gives 0x00000000.
        error = kvoAnalyzerDecodeErrorText(KvoAnalyzerDecodeFailure::read);
        return false;
    }
}
