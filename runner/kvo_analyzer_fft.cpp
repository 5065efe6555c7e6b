/*
 * Computes the 32 band levels around a play position in three steps: SpectrumWindowStart places a
 * 2048-sample window, SpectrumOfWindow weights and transforms it, and SpectrumBandBins says which
 * bins each band sums up. ComputeSpectrum does this for a whole track in memory; a caller holding
 * its samples elsewhere fills the window itself and calls SpectrumOfWindow. Nothing is kept
 * between calls, and without a usable rate the bands are zero.
 */
#include "kvo_analyzer_fft.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

void RunFft(std::vector<std::complex<double>>& values) {
    const std::size_t n = values.size();
    if (n < 2) {
        return;
    }
    // Puts the values into bit-reversed order, which the in-place passes below need. j follows i
    // as a counter that carries from the top bit down: with n = 8, i = 1, 2, 3 gives j = 4, 2, 6.
    std::size_t j = 0;
    for (std::size_t i = 1; i < n; ++i) {
        std::size_t bit = n >> 1;
        while (j & bit) {
            j &= ~bit;
            bit >>= 1;
        }
        j |= bit;
        // Swapping when i < j exchanges each pair once; without the test the second visit would
        // undo the first.
        if (i < j) {
            std::swap(values[i], values[j]);
        }
    }
    // Each pass joins neighbouring transforms of half the length into one of the full length, with
    // w running through the powers of the pass's root of unity.
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const double angle = -2.0 * std::numbers::pi / static_cast<double>(length);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        const std::size_t half = length / 2;
        for (std::size_t start = 0; start < n; start += length) {
            std::complex<double> w(1.0, 0.0);
            for (std::size_t k = 0; k < half; ++k) {
                const std::complex<double> u = values[start + k];
                const std::complex<double> v = values[start + k + half] * w;
                values[start + k] = u + v;
                values[start + k + half] = u - v;
                w *= step;
            }
        }
    }
}

KvoSpectrumBandBins SpectrumBandBins(std::int32_t sampleRate, int band) {
    if (sampleRate <= 0) {
        return {1, 0};
    }
    const double rate = static_cast<double>(sampleRate);
    // The ratio of the top edge to 40 Hz; edge e lies at 40 Hz times base^(e / 32). At 22,050 Hz
    // the top is 10,584 Hz and the ratio 264.6, so band 0 covers bins 3 to 4.
    const double base = std::min(rate * 0.48, 16000.0) / 40.0;
    const double binsPerHertz = 40.0 * kvoSpectrumWindowLength / rate;
    const auto bin = [&](int edge) {
        return static_cast<std::int64_t>(std::pow(base, static_cast<double>(edge) / kvoSpectrumBandCount) *
                                         binsPerHertz);
    };
    KvoSpectrumBandBins bins;
    // Bin 0, the constant part of the signal, stays out of every band.
    bins.low = std::max<std::int64_t>(1, bin(band));
    // Narrow low bands get at least their low bin, and bin 1023 is the last one used. At a rate so
    // small that 40 Hz lies beyond it, the range comes out empty.
    bins.high = std::min<std::int64_t>(std::max(bin(band + 1), bins.low), kvoSpectrumWindowLength / 2 - 1);
    return bins;
}

std::uint64_t SpectrumWindowStart(std::int32_t sampleRate, double positionSeconds) {
    // Far beyond any track, and still exact as a double: a huge or infinite position stays a finite
    // sample number.
    constexpr double centreLimit = 9.0e15;
    // The comparison is false for a NaN too, which therefore becomes 0.
    const double position = positionSeconds > 0.0 ? positionSeconds : 0.0;
    const double rate = sampleRate > 0 ? static_cast<double>(sampleRate) : 0.0;
    const auto centre = static_cast<std::uint64_t>(std::min(position * rate, centreLimit));
    // The test comes before the subtraction because the unsigned difference would wrap around for
    // a centre below 1024.
    return centre < 1025 ? 0 : centre - 1024;
}

KvoSpectrumBands SpectrumOfWindow(const KvoSpectrumWindow& window, std::int32_t sampleRate) {
    KvoSpectrumBands bands{};
    if (sampleRate <= 0) {
        return bands;
    }
    std::vector<std::complex<double>> values(kvoSpectrumWindowLength);
    double sumOfSquares = 0.0;
    double peak = 0.0;
    for (int i = 0; i < kvoSpectrumWindowLength; ++i) {
        const double x = static_cast<double>(window[static_cast<std::size_t>(i)]);
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i /
                                                 static_cast<double>(kvoSpectrumWindowLength - 1));
        values[static_cast<std::size_t>(i)] = {hann * x, 0.0};
        sumOfSquares += x * x;
        peak = std::max(peak, std::abs(x));
    }
    const double rms = std::sqrt(sumOfSquares / kvoSpectrumWindowLength);
    // Silence is judged on the unweighted samples, and both limits must be undercut: a single
    // click in a quiet window still gets its spectrum.
    if (peak < 0.0002 && rms < 0.0001) {
        return bands;
    }
    RunFft(values);

    for (int band = 0; band < kvoSpectrumBandCount; ++band) {
        const KvoSpectrumBandBins bins = SpectrumBandBins(sampleRate, band);
        double bandRms = 0.0;
        double bandPeak = 0.0;
        if (bins.low <= bins.high) {
            double sum = 0.0;
            for (std::int64_t bin = bins.low; bin <= bins.high; ++bin) {
                const double magnitude = std::abs(values[static_cast<std::size_t>(bin)]) / 1024.0;
                sum += magnitude * magnitude;
                bandPeak = std::max(bandPeak, magnitude);
            }
            bandRms = std::sqrt(sum / static_cast<double>(bins.high - bins.low + 1));
        }
        const double level = 0.58 * bandRms + 0.72 * bandPeak;
        // Keeps zero away from the logarithm; a level this small (-120 dB) would be clamped to 0
        // anyway.
        if (level <= 0.000001) {
            continue;
        }
        // Maps -66 dB to 0 and rises by 1 per 54 dB: a level of 0.1 is -20 dB and gives 46 / 54,
        // about 0.85. From about -14 dB on the band stays at 0.96.
        bands[static_cast<std::size_t>(band)] =
            std::clamp((20.0 * std::log10(level) + 66.0) / 54.0, 0.0, 0.96);
    }
    return bands;
}

KvoSpectrumBands ComputeSpectrum(const std::vector<float>& samples, std::int32_t sampleRate,
                                 double positionSeconds) {
    if (samples.empty() || sampleRate <= 0) {
        return KvoSpectrumBands{};
    }
    const std::uint64_t start = SpectrumWindowStart(sampleRate, positionSeconds);
    KvoSpectrumWindow window{};
    for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(kvoSpectrumWindowLength); ++i) {
        if (start + i < samples.size()) {
            window[static_cast<std::size_t>(i)] = samples[static_cast<std::size_t>(start + i)];
        }
    }
    return SpectrumOfWindow(window, sampleRate);
}
