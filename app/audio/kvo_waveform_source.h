#pragma once

#include <QList>
#include <QString>

#include <qcorotask.h>

// Where the waveform cache gets the waveform of a file it has not analysed yet: the audio engine's
// decoder, or a fake in tests.
class KvoWaveformSource {
public:
    virtual ~KvoWaveformSource() = default;

    // The peak levels of pointCount equal slices of the whole file, normalised per file. Called on
    // the UI thread; the decoding runs elsewhere and the task completes on the UI thread. A file
    // that cannot be read makes the task throw. The cache sanitises whatever comes back.
    virtual QCoro::Task<QList<double>> waveform(QString absolutePath, int pointCount) = 0;
};
