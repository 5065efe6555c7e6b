/*
 * Runs blocking decode functions on worker threads in two ways. Whole-file results go through the
 * shared pool: a job stores either a value or a failure in a future, and the awaiting coroutine
 * turns a failure back into an exception. Streamed decodes run on the decoder's own pool and
 * report through the stream object, which is returned before decoding has finished. Destruction
 * cancels the streamed decodes and then waits for them.
 */
#include "kvo_audio_decoder.h"

#include "audio/engine/kvo_ffmpeg_decode.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <qcorofuture.h>

#include <functional>
#include <memory>

namespace {

template <typename T>
QFuture<KvoDecodeResult<T>> startDecode(QThreadPool& pool, std::function<KvoDecodeResult<T>()> job) {
    // QPromise can only be moved, while the job may have to be copyable; sharing it solves that
    // and keeps it alive until the job has finished.
    auto promise = std::make_shared<QPromise<KvoDecodeResult<T>>>();
    QFuture<KvoDecodeResult<T>> future = promise->future();
    promise->start();
    pool.start([promise, job = std::move(job)]() {
        KvoDecodeResult<T> result;
        try {
            // An exception must not leave a pool thread, so it is carried in the result as an
            // undecodable failure.
            result = job();
        } catch (const std::exception& error) {
            result.failure =
                KvoDecodeFailure{KvoAudioErrorKind::undecodable, QString::fromUtf8(error.what())};
        }
        promise->addResult(std::move(result));
        promise->finish();
    });
    return future;
}

// Takes the future by value, so the coroutine owns it while suspended.
template <typename T> QCoro::Task<T> awaitDecode(QFuture<KvoDecodeResult<T>> future) {
    KvoDecodeResult<T> result = co_await future;
    if (result.failure) {
        throw KvoAudioError(result.failure->kind, result.failure->message);
    }
    co_return std::move(result.value);
}

} // namespace

KvoAudioDecoder::KvoAudioDecoder(QThreadPool& pool)
    : m_pool(pool), m_streamPool(std::make_unique<QThreadPool>()) {
    m_streamPool->setMaxThreadCount(kStreamThreads);
    m_streamPool->setObjectName(QStringLiteral("kvo-stream"));
}

KvoAudioDecoder::~KvoAudioDecoder() {
    // A window's decode waits for its reader; the end stops it.
    m_closing.cancel();
    // Cancelling has to come first: a decode still waiting for its reader would otherwise keep
    // this wait from returning.
    m_streamPool->waitForDone();
}

QCoro::Task<KvoPcmPtr> KvoAudioDecoder::decodePcm(QString path, KvoAudioFormat format,
                                                  KvoCancelToken cancel) {
    // The job is queued during this call, before the caller awaits the task.
    return awaitDecode(startDecode<KvoPcmPtr>(
        m_pool, [path, format, cancel]() { return kvoDecodeFileToPcm(path, format, cancel); }));
}

KvoPcmStreamPtr KvoAudioDecoder::decodePcmStream(QString path, KvoAudioFormat format, KvoCancelToken cancel,
                                                 std::int64_t wholeLimitBytes, std::int64_t heldLimitBytes) {
    // The caller and the worker share ownership, so the stream lives until both have let go.
    auto stream = std::make_shared<KvoPcmStream>(wholeLimitBytes, heldLimitBytes);
    m_streamPool->start([stream, path = std::move(path), format, cancel = std::move(cancel), closing = m_closing]() {
        try {
            stream->addWriterCancel(closing);
            kvoDecodeFileToStream(path, format, cancel, *stream);
        } catch (const std::exception& error) {
            // A stream that has already left the running state keeps the outcome it has; only an
            // open one is marked as failed, so that it does not stay running with no writer.
            if (stream->status() == KvoPcmStream::Status::running) {
                stream->fail(KvoAudioErrorKind::undecodable, QString::fromUtf8(error.what()));
            }
        }
    });
    return stream;
}

QCoro::Task<KvoMonoPcm16> KvoAudioDecoder::decodeMono16(QString path, int sampleRate, KvoCancelToken cancel) {
    return awaitDecode(startDecode<KvoMonoPcm16>(
        m_pool, [path, sampleRate, cancel]() { return kvoDecodeFileToMono16(path, sampleRate, cancel); }));
}

QCoro::Task<std::vector<float>> KvoAudioDecoder::waveform(QString path, int points, KvoCancelToken cancel) {
    return awaitDecode(startDecode<std::vector<float>>(
        m_pool, [path, points, cancel]() { return kvoDecodeFileToWaveform(path, points, cancel); }));
}
