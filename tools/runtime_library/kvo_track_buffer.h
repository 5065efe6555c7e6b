#pragma once

#include "audio/engine/kvo_pcm.h"

#include <vector>

// A mono track being mixed: sounds are added at a time, then the whole is brought to one level.
class KvoTrackBuffer {
public:
    KvoTrackBuffer(int sampleRate, double seconds);

    int sampleRate() const { return m_sampleRate; }
    double seconds() const { return static_cast<double>(m_samples.size()) / m_sampleRate; }

    // Adds the sound, scaled by gain, starting at the time; what would lie past the end is left out.
    void add(const std::vector<float>& sound, double atSeconds, float gain);
    // Scales the track so that its loudest sample reaches peak (a silent track stays silent).
    void normalise(float peak);
    KvoPcm toPcm() const;

private:
    int m_sampleRate;
    std::vector<float> m_samples;
};
