#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <vector>

// The analyzer's spectrum: 32 band levels between 0 and 0.96 from a 2048-sample Hann-windowed
// FFT around a play position. Pure; the analyzer calls it under its lock.

inline constexpr int kvoSpectrumBandCount = 32;
inline constexpr int kvoSpectrumWindowLength = 2048;

using KvoSpectrumBands = std::array<double, kvoSpectrumBandCount>;

// The FFT bins a band covers, both inclusive; empty when low > high.
struct KvoSpectrumBandBins {
    std::int64_t low = 0;
    std::int64_t high = 0;
};

// In-place forward FFT (iterative radix-2, kernel e^(-2 pi i k n / N), no scaling); the length
// must be a power of two.
void RunFft(std::vector<std::complex<double>>& values);

// The bins of band 0..31 at a sample rate: logarithmically spaced from 40 Hz up to
// min(0.48 x rate, 16 kHz); a band's high bin is also the next band's low bin.
KvoSpectrumBandBins SpectrumBandBins(std::int32_t sampleRate, int band);

// The window of samples the bands are computed from.
using KvoSpectrumWindow = std::array<float, kvoSpectrumWindowLength>;

// The first sample of the window for a position (seconds): 1024 samples before the position's
// sample, but not before sample 0 (a position that is not a number counts as 0).
std::uint64_t SpectrumWindowStart(std::int32_t sampleRate, double positionSeconds);

// The bands of one window (zeros where it lies past the audio): 32 zeros without a rate and in
// silence.
KvoSpectrumBands SpectrumOfWindow(const KvoSpectrumWindow& window, std::int32_t sampleRate);

// The bands at a position (seconds) of mono samples: 32 zeros without samples or rate, in silence
// and past the end of the samples.
KvoSpectrumBands ComputeSpectrum(const std::vector<float>& samples, std::int32_t sampleRate,
                                 double positionSeconds);
