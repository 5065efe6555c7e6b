#pragma once

#include <cstdint>

// What the count-track card shows and enables, from its fields (times in microseconds).
struct KvoCadenzoCardControls {
    double progress = 0.0;     // filled share of the card, 0..1
    bool pickEnabled = false;  // header: choose a file
    bool clearEnabled = false; // header: clear the file
    bool resetEnabled = false; // back to the start
    bool playActive = false;   // the play button takes taps
    bool pauseEnabled = false; // pause
    bool barsEnabled = false;  // volume and repeat bars
    double barsOpacity = 1.0;  // the bars are dimmed while locked
};

KvoCadenzoCardControls kvoCadenzoCardControls(bool hasTrack, bool playing, bool locked, std::int64_t position,
                                              std::int64_t duration);
