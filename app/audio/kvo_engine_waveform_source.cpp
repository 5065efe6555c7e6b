/*
 * Runs waveform decodes on a private pool and widens the resulting floats to doubles for the
 * caller.
 */
#include "kvo_engine_waveform_source.h"

#include <vector>

KvoEngineWaveformSource::KvoEngineWaveformSource(int maxThreads) {
    m_pool.setMaxThreadCount(maxThreads > 0 ? maxThreads : 1);
    m_pool.setObjectName(QStringLiteral("kvo-waveform"));
}

KvoEngineWaveformSource::~KvoEngineWaveformSource() {
    // The decoders poll the token between packets, so this wait is short.
    m_shutdown.cancel();
    // Members are destroyed in reverse order, so without this wait the token and the decoder would
    // go while a worker might still run.
    m_pool.waitForDone();
}

QCoro::Task<QList<double>> KvoEngineWaveformSource::waveform(QString absolutePath, int pointCount) {
    const std::vector<float> points = co_await m_decoder.waveform(absolutePath, pointCount, m_shutdown);
    QList<double> result;
    result.reserve(static_cast<qsizetype>(points.size()));
    for (const float point : points) {
        result.append(static_cast<double>(point));
    }
    co_return result;
}
