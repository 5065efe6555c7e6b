#pragma once

// Keeps the sum of all players within -1..1: a peak limiter without look-ahead. A frame that
// would clip pulls the gain down at once so that it just fits; the gain then recovers over about
// 50 ms. Signals that never exceed full scale pass unchanged. Non-finite frames become silence.
class KvoLimiter {
public:
    explicit KvoLimiter(int sampleRate);

    void process(float* interleaved, int frames, int channels);
    float gain() const { return m_gain; }

private:
    float m_gain = 1.0f;
    float m_release;
};
