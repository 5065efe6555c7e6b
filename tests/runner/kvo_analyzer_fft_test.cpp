/*
 * Checks the analyzer's spectrum calculation and the texts for its decode failures. The FFT is
 * compared with a directly summed transform and the band limits with fixed bin numbers. The
 * spectrum itself is run on generated tones and on silence, at positions given in seconds. Most
 * tones are 1000 Hz at a rate of 22050, which belongs to band 18, so that band is the one the
 * tests look at.
 */
#include "kvo_analyzer_decode.h"
#include "kvo_analyzer_fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

// Amplitude 1.0 is full scale, and the count divided by the rate gives the length in seconds. The
// phase is computed in double from the left, so the integer rate causes no integer division.
std::vector<float> sine(double frequency, double amplitude, int rate, int count) {
    std::vector<float> samples(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        samples[static_cast<std::size_t>(i)] =
            static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * i / rate));
    }
    return samples;
}

} // namespace

TEST(AnalyzerSpectrum, FftMatchesTheDiscreteFourierTransform) {
    const int n = 16;
    std::vector<std::complex<double>> values;
    for (int i = 0; i < n; ++i) {
        // Real and imaginary parts follow different, unsymmetrical curves, so that a swapped sign
        // or a mirrored bin order would show up in the comparison.
        values.emplace_back(std::sin(i * 1.3) + 0.25 * i, std::cos(i * 0.7));
    }
    std::vector<std::complex<double>> expected(n);
    for (int k = 0; k < n; ++k) {
        for (int t = 0; t < n; ++t) {
            // The plain definition with a negative exponent and no division by n, so RunFft has to
            // use the same sign and scale.
            expected[k] += values[t] * std::polar(1.0, -2.0 * std::numbers::pi * k * t / n);
        }
    }
    // Overwrites its input, which is why the expected values are summed beforehand.
    RunFft(values);
    for (int k = 0; k < n; ++k) {
        EXPECT_NEAR(values[k].real(), expected[k].real(), 1e-9) << "bin " << k;
        EXPECT_NEAR(values[k].imag(), expected[k].imag(), 1e-9) << "bin " << k;
    }
}

TEST(AnalyzerSpectrum, BandsAreLogarithmicFrom40HzToTheTopFrequency) {
    struct Case {
        std::int32_t rate;
        int band;
        std::int64_t low;
        std::int64_t high;
    };
    // With a window of 2048 samples a bin at 22050 Hz is about 10.8 Hz wide: 40 Hz lies at 3.7, so
    // band 0 starts at bin 3. At 48000 Hz a bin is about 23.4 Hz wide, and 16 kHz at 682.7 gives
    // 682. Both are rounded down.
    const Case cases[] = {
        {22050, 0, 3, 4},      {22050, 16, 60, 71},   {22050, 18, 85, 101},
        {22050, 31, 825, 983}, {48000, 31, 566, 682}, // 16 kHz caps the top at 48 kHz
    };
    for (const Case& c : cases) {
        const KvoSpectrumBandBins bins = SpectrumBandBins(c.rate, c.band);
        EXPECT_EQ(bins.low, c.low) << c.rate << " Hz band " << c.band;
        EXPECT_EQ(bins.high, c.high) << c.rate << " Hz band " << c.band;
    }
    // Neighbours share their edge bin, so no bin falls between two bands. The loop stops one band
    // early because it looks at the next one.
    for (int band = 0; band + 1 < kvoSpectrumBandCount; ++band) {
        EXPECT_EQ(SpectrumBandBins(22050, band).high, SpectrumBandBins(22050, band + 1).low)
            << "edge bins count in both bands";
    }
}

TEST(AnalyzerSpectrum, FullScaleSineFillsExactlyItsBand) {
    // Two seconds long, so that the last position, 1.2 s, still lies well inside the tone. 1000 Hz
    // falls at about bin 92.9, within the bins 85 to 101 of band 18.
    const std::vector<float> samples = sine(1000.0, 1.0, 22050, 22050 * 2);
    for (double position : {0.0, 0.5, 1.2}) {
        const KvoSpectrumBands bands = ComputeSpectrum(samples, 22050, position);
        for (int band = 0; band < kvoSpectrumBandCount; ++band) {
            EXPECT_DOUBLE_EQ(bands[static_cast<std::size_t>(band)], band == 18 ? 0.96 : 0.0)
                << "band " << band << " at " << position << " s";
        }
    }
    // A hundredth of the amplitude is 40 dB less, which has to stay visible without reaching the
    // full-scale value.
    const KvoSpectrumBands quiet = ComputeSpectrum(sine(1000.0, 0.01, 22050, 22050), 22050, 0.5);
    EXPECT_GT(quiet[18], 0.0);
    EXPECT_LT(quiet[18], 0.96) << "a quieter tone maps below the top";
}

TEST(AnalyzerSpectrum, QuietMissingAndOutOfRangeInputGiveZeros) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const std::vector<float> tone = sine(1000.0, 1.0, 22050, 22050);
    const KvoSpectrumBands zeros{};
    struct Case {
        const char* name;
        std::vector<float> samples;
        std::int32_t rate;
        double position;
    };
    // The tone lasts one second, so 1.2 s is past its end. The last two positions are too large
    // for an integer sample index, so they have to be caught before any such conversion.
    const Case cases[] = {
        {"digital silence", std::vector<float>(22050, 0.0f), 22050, 0.5},
        {"below the silence test", std::vector<float>(22050, 0.00005f), 22050, 0.5},
        {"no samples", {}, 22050, 0.0},
        {"no rate", tone, 0, 0.0},
        {"past the end", tone, 22050, 1.2},
        {"infinitely far", tone, 22050, infinity},
        {"huge position", tone, 22050, 1e300},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComputeSpectrum(c.samples, c.rate, c.position), zeros) << c.name;
    }
    // Unlike the far positions above, these two must give the spectrum at the start of the tone
    // and not zeros.
    EXPECT_EQ(ComputeSpectrum(tone, 22050, nan), ComputeSpectrum(tone, 22050, 0.0))
        << "not a number counts as 0";
    EXPECT_EQ(ComputeSpectrum(tone, 22050, -3.0), ComputeSpectrum(tone, 22050, 0.0));
}

TEST(AnalyzerSpectrum, TheWindowStartsAtTheFirstSampleNearTheStart) {
    // A quiet tone only in the first 2048 samples: positions up to centre 1024 see exactly it.
    std::vector<float> samples(22050, 0.0f);
    const std::vector<float> burst = sine(1000.0, 0.01, 22050, 2048);
    std::copy(burst.begin(), burst.end(), samples.begin());
    const KvoSpectrumBands atZero = ComputeSpectrum(samples, 22050, 0.0);
    EXPECT_GT(atZero[18], 0.0);
    // The extra half sample keeps rounding in the division from tipping the position into the
    // sample before. Centre 1024 less half a window of 1024 starts at 0; centre 1025 loses the
    // first sample of the tone and takes in a silent one; centre 3072 starts at 2048, just behind
    // the tone.
    EXPECT_EQ(ComputeSpectrum(samples, 22050, 1024.5 / 22050.0), atZero) << "centre 1024 still starts at 0";
    EXPECT_NE(ComputeSpectrum(samples, 22050, 1025.5 / 22050.0), atZero) << "centre 1025 starts at 1";
    EXPECT_EQ(ComputeSpectrum(samples, 22050, 3072.5 / 22050.0), KvoSpectrumBands{})
        << "window past the tone";
}

TEST(AnalyzerDecodeTexts, StatusCodesAndTexts) {
    // Negative codes appear as their 32-bit two's complement, so -2 becomes 2^32 - 2. Short values
    // are padded to eight digits, in capitals.
    EXPECT_EQ(StatusCodeText(-2), QStringLiteral("0xFFFFFFFE"));
    EXPECT_EQ(StatusCodeText(0x1ab), QStringLiteral("0x000001AB"));
    EXPECT_EQ(kvoAnalyzerDecodeErrorText(KvoAnalyzerDecodeFailure::open, -2),
              QStringLiteral("Audiodatei konnte nicht geoeffnet werden: 0xFFFFFFFE"));
    EXPECT_EQ(kvoAnalyzerDecodeErrorText(KvoAnalyzerDecodeFailure::decoderSetup, -22),
              QStringLiteral("PCM-Decoder konnte nicht eingerichtet werden: 0xFFFFFFEA"));
    EXPECT_EQ(kvoAnalyzerDecodeErrorText(KvoAnalyzerDecodeFailure::read, -1094995529),
              QStringLiteral("Audiodatei konnte nicht dekodiert werden: 0xBEBBB1B7"));
    // This failure and the next are called without a status code, and their texts end without a
    // number.
    EXPECT_EQ(kvoAnalyzerDecodeErrorText(KvoAnalyzerDecodeFailure::unexpectedFormat),
              QStringLiteral("Unerwartetes PCM-Audioformat"));
    EXPECT_EQ(kvoAnalyzerDecodeErrorText(KvoAnalyzerDecodeFailure::noSamples),
              QStringLiteral("Audiodatei enthaelt keine PCM-Samples"));
}
