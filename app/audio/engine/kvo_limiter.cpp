/*
 * Scales frames by one gain for all channels, kept in m_gain between calls, so successive blocks
 * must pass through the same object in order.
 */
#include "kvo_limiter.h"

#include <algorithm>
#include <cmath>

// After 50 ms (2400 frames at 48000 Hz) the gain's distance to 1 has shrunk to about 37%.
KvoLimiter::KvoLimiter(int sampleRate)
    : m_release(static_cast<float>(1.0 - std::exp(-1.0 / (0.05 * std::max(1, sampleRate))))) {}

void KvoLimiter::process(float* interleaved, int frames, int channels) {
    for (int i = 0; i < frames; ++i) {
        float* frame = interleaved + static_cast<long>(i) * channels;
        float peak = 0.0f;
        for (int c = 0; c < channels; ++c) {
            peak = std::max(peak, std::fabs(frame[c]));
        }
        if (!std::isfinite(peak)) {
            std::fill(frame, frame + channels, 0.0f);
            continue;
        }
        // At gain 0.8 a peak of 2 would reach 1.6, so the gain drops to 0.5.
        if (peak * m_gain > 1.0f) {
            m_gain = 1.0f / peak;
        }
        if (m_gain < 1.0f) {
            for (int c = 0; c < channels; ++c) {
                frame[c] = std::clamp(frame[c] * m_gain, -1.0f, 1.0f);
            }
            m_gain = std::min(1.0f, m_gain + (1.0f - m_gain) * m_release);
        }
    }
}
