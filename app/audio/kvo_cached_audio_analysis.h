#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// The analysis of one audio file: 8192 peak levels 0..1 of equal slices of the track, in track
// order. The spectrum fields are carried through from cache files that hold them; analyses made
// by this program have none.
struct KvoCachedAudioAnalysis {
    QList<double> waveform;
    std::optional<QByteArray> spectrum; // one byte per band per frame
    int spectrumBandCount = 0;
    int spectrumIntervalMs = 0;

    bool hasSpectrum() const {
        return spectrum && !spectrum->isEmpty() && spectrumBandCount > 0 && spectrumIntervalMs > 0 &&
               spectrum->size() >= spectrumBandCount;
    }

    friend bool operator==(const KvoCachedAudioAnalysis&, const KvoCachedAudioAnalysis&) = default;
};

// The number of waveform points of every analysis.
inline constexpr int kvoWaveformPointCount = 8192;
