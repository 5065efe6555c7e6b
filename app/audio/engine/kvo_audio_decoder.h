#pragma once

#include "audio/engine/kvo_cancel_token.h"
#include "audio/engine/kvo_pcm.h"
#include "audio/engine/kvo_pcm_stream.h"

#include <QString>

#include <qcorotask.h>

#include <cstdint>
#include <memory>
#include <vector>

class QThreadPool;

// Decodes audio files on worker threads and hands the result back to the awaiting coroutine on
// its own thread. Every operation throws KvoAudioError when the file is missing, unreadable,
// cannot be decoded, or the token was cancelled.
class KvoAudioDecoder {
public:
    // Points of a waveform and rate of the analyzer's rendering, as the callers use them.
    static constexpr int kWaveformPoints = 8192;
    static constexpr int kAnalyzerSampleRate = 22050;

    // Streamed decodes that may run at the same time: for the main track the one a start waits for,
    // the rest of the track played before and the window of a track past the memory limit (which
    // runs as long as it is loaded); the decode of each other player's file (count track, extra
    // track, training track, preview), which is such a window too for a long file; and one for a
    // replaced window's decode until it has seen that it is to stop.
    static constexpr int kStreamThreads = 8;

    // Decodes run on `pool`, which must outlive every running decode; streamed decodes run on the
    // decoder's own threads, and its end waits for them.
    explicit KvoAudioDecoder(QThreadPool& pool);
    ~KvoAudioDecoder();
    KvoAudioDecoder(const KvoAudioDecoder&) = delete;
    KvoAudioDecoder& operator=(const KvoAudioDecoder&) = delete;

    // The whole first audio stream as interleaved float PCM in `format`.
    QCoro::Task<KvoPcmPtr> decodePcm(QString path, KvoAudioFormat format, KvoCancelToken cancel = {});
    // The same decode as decodePcm, started now and delivered block by block into the returned
    // stream (which tells its end and any failure; it is never thrown). A start may wait for its
    // first blocks, so it runs on threads of the decoder's own, never queued behind the decodes of
    // `pool` (waveform analyses, analyzer renderings). With `wholeLimitBytes` > 0 a file that
    // states more decoded audio than that, or whose decode comes to hold more than
    // `heldLimitBytes` (-1: the whole limit), is kept as a window (see KvoPcmStream).
    KvoPcmStreamPtr decodePcmStream(QString path, KvoAudioFormat format, KvoCancelToken cancel = {},
                                    std::int64_t wholeLimitBytes = 0, std::int64_t heldLimitBytes = -1);
    // Mono 16-bit PCM (the mean of the channels) at `sampleRate`.
    QCoro::Task<KvoMonoPcm16> decodeMono16(QString path, int sampleRate = kAnalyzerSampleRate,
                                           KvoCancelToken cancel = {});
    // `points` peak values normalised per file (see kvoDecodeFileToWaveform).
    QCoro::Task<std::vector<float>> waveform(QString path, int points = kWaveformPoints,
                                             KvoCancelToken cancel = {});

private:
    QThreadPool& m_pool;
    std::unique_ptr<QThreadPool> m_streamPool;
    KvoCancelToken m_closing; // cancelled at the decoder's end
};
