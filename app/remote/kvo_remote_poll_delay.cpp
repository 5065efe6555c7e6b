/*
 * Turns elapsed times and the playing flag into poll pacing and pulse decisions, without keeping
 * state or reading a clock.
 */
#include "kvo_remote_poll_delay.h"

int nextPollDelay(std::int64_t sinceInteractionMs, std::int64_t sincePlaybackMs, bool playing) {
    int base = 500;
    if (sinceInteractionMs < 2000) {
        base = 50;
    } else if (sinceInteractionMs < 5000) {
        base = 100;
    } else if (playing || sincePlaybackMs < 120'000) {
        base = 200;
    }
    if (playing) {
        return base;
    }
    // The longest idle limit goes first: 700 s passes all three tests, so checking 180 s earlier
    // would give 1500 instead of 3000.
    if (sinceInteractionMs > 600'000) {
        return 3000;
    }
    if (sinceInteractionMs > 180'000) {
        return 1500;
    }
    if (sinceInteractionMs > 60'000 && base < 800) {
        return 800;
    }
    return base;
}

bool remoteHeartbeatPulses(std::int64_t sinceInteractionMs, bool playing) {
    // The bound is exclusive: at exactly 60000 ms only playback still pulses.
    return playing || sinceInteractionMs < remoteHeartbeatPulseWindowMs;
}
