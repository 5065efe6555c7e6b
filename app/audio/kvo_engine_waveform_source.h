#pragma once

#include "audio/engine/kvo_audio_decoder.h"
#include "audio/engine/kvo_cancel_token.h"
#include "kvo_waveform_source.h"

#include <QThreadPool>

// The waveform source of the application: the audio engine's decoder on a thread pool of its own.
// A decode runs on a worker thread; its task completes on the thread that awaits it (the UI
// thread). Destroying the source cancels the running decodes and waits for their workers.
class KvoEngineWaveformSource final : public KvoWaveformSource {
public:
    // Decodes at most `maxThreads` files at once.
    explicit KvoEngineWaveformSource(int maxThreads = 2);
    ~KvoEngineWaveformSource() override;
    KvoEngineWaveformSource(const KvoEngineWaveformSource&) = delete;
    KvoEngineWaveformSource& operator=(const KvoEngineWaveformSource&) = delete;

    // The decoder's peak waveform of the file, normalised per file; throws KvoAudioError when the
    // file cannot be decoded.
    QCoro::Task<QList<double>> waveform(QString absolutePath, int pointCount) override;

private:
    QThreadPool m_pool;
    KvoAudioDecoder m_decoder{m_pool};
    KvoCancelToken m_shutdown;
};
