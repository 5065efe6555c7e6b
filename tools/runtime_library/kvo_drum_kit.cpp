/*
 * Synthesises short percussion sounds as float samples, from a sine, from seeded noise or from
 * both. Each sound takes its length from samplesFor() and is shaped by decaying exponentials over
 * t, the seconds since its start. The noisy ones pass noise() through highPass() before they are
 * shaped in place. Nothing is kept between calls.
 */
#include "kvo_drum_kit.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <random>

namespace kvo_drum_kit {

namespace {

// Rounds instead of cutting off, so a product just below a whole number loses no sample: 0.35 s at
// 44100 Hz is 15435.
std::size_t samplesFor(double seconds, int sampleRate) {
    return static_cast<std::size_t>(std::lround(seconds * sampleRate));
}

// White noise from a fixed seed, -1..1.
std::vector<float> noise(std::size_t count, std::uint32_t seed) {
    std::minstd_rand generator(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> out(count);
    for (float& sample : out) {
        sample = value(generator);
    }
    return out;
}

// The noise minus its own one-pole low-passed copy: only its hiss remains.
void highPass(std::vector<float>& sound, double cutoff, int sampleRate) {
    // The share of the old low value kept per sample. At 44100 Hz a cutoff of 900 gives about 0.88
    // and 6000 about 0.43; the smaller it is, the closer low follows the sound and the more is
    // taken away.
    const double a = std::exp(-2.0 * std::numbers::pi * cutoff / sampleRate);
    double low = 0.0;
    for (float& sample : sound) {
        low = (1.0 - a) * sample + a * low;
        sample = static_cast<float>(sample - low);
    }
}

} // namespace

std::vector<float> kick(int sampleRate) {
    std::vector<float> out(samplesFor(0.35, sampleRate));
    double phase = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        // The pitch falls from 140 Hz to 48 Hz within the first tenth of a second.
        const double frequency = 48.0 + 92.0 * std::exp(-t * 30.0);
        // The phase is summed up because the frequency changes with each sample; sin(2 * pi *
        // frequency * t) would bend the pitch wrongly.
        phase += 2.0 * std::numbers::pi * frequency / sampleRate;
        // Rises from 0 to full within 1.25 ms (1 / 800 s), which avoids a click at the start.
        const double envelope = std::min(1.0, t * 800.0) * std::exp(-t * 9.0);
        out[i] = static_cast<float>(envelope * std::sin(phase));
    }
    return out;
}

std::vector<float> clap(int sampleRate) {
    std::vector<float> out = noise(samplesFor(0.25, sampleRate), 7);
    highPass(out, 900.0, sampleRate);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        // Three quick bursts and a short tail, as hands that do not meet quite at once.
        const double bursts = t < 0.03 ? std::exp(-std::fmod(t, 0.01) * 300.0) : 0.0;
        // The bursts above restart at 0, 10 and 20 ms, each fading to about 0.05; from 30 ms on
        // only tail and body sound.
        const double tail = std::exp(-t * 22.0);
        const double body = std::exp(-t * 40.0);
        out[i] = static_cast<float>(0.7 * (0.6 * bursts + 0.5 * tail) * out[i] +
                                    0.15 * body * std::sin(2.0 * std::numbers::pi * 190.0 * t));
    }
    return out;
}

std::vector<float> hat(int sampleRate, bool open) {
    std::vector<float> out = noise(samplesFor(open ? 0.4 : 0.06, sampleRate), open ? 11 : 13);
    highPass(out, 6000.0, sampleRate);
    // Matched to the lengths above: both end at a few hundredths or less, exp(-3.6) open and
    // exp(-4.2) closed, so the cut is hardly heard.
    const double decay = open ? 9.0 : 70.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        out[i] = static_cast<float>(out[i] * std::exp(-t * decay));
    }
    return out;
}

std::vector<float> tick(int sampleRate) {
    std::vector<float> out(samplesFor(0.08, sampleRate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        // The sine starts at zero, so no attack ramp is needed.
        out[i] = static_cast<float>(std::exp(-t * 60.0) * std::sin(2.0 * std::numbers::pi * 1100.0 * t));
    }
    return out;
}

} // namespace kvo_drum_kit
