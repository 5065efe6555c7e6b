/*
 * Sounds are summed into a float buffer whose length is fixed at construction, so overlapping ones
 * add up and may pass 1.0 on the way; normalise therefore belongs after the last add and before
 * toPcm.
 */
#include "kvo_track_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

KvoTrackBuffer::KvoTrackBuffer(int sampleRate, double seconds)
    : m_sampleRate(sampleRate), m_samples(static_cast<std::size_t>(std::lround(seconds * sampleRate)), 0.0f) {
}

void KvoTrackBuffer::add(const std::vector<float>& sound, double atSeconds, float gain) {
    const long start = std::lround(atSeconds * m_sampleRate);
    for (std::size_t i = 0; i < sound.size(); ++i) {
        const long at = start + static_cast<long>(i);
        // A sound that starts before time zero loses only its beginning; the rest is still mixed
        // in.
        if (at < 0) {
            continue;
        }
        if (static_cast<std::size_t>(at) >= m_samples.size()) {
            break;
        }
        m_samples[static_cast<std::size_t>(at)] += gain * sound[i];
    }
}

void KvoTrackBuffer::normalise(float peak) {
    float loudest = 0.0f;
    for (const float sample : m_samples) {
        loudest = std::max(loudest, std::abs(sample));
    }
    // Silence has no peak to scale from, and dividing by it would fill the track with NaN.
    if (loudest <= 0.0f) {
        return;
    }
    const float scale = peak / loudest;
    for (float& sample : m_samples) {
        sample *= scale;
    }
}

KvoPcm KvoTrackBuffer::toPcm() const {
    KvoPcm pcm;
    pcm.format = KvoAudioFormat{m_sampleRate, 1};
    pcm.samples = m_samples;
    return pcm;
}
