#pragma once

#include <QString>

#include <chrono>
#include <cstdint>

// What the stage's progress bar shows for a position and duration of the main track and the
// value u (0..1) of its 650 ms warning pulse: the fill, the countdown and the strength of the red
// pulse of the last ten seconds.
struct KvoCompetitionTimelineValues {
    double progress = 0;          // 0..1 of the track's width
    std::int64_t remainingMs = 0; // R
    bool warning = false;         // the last ten seconds, the very end excluded
    double intensity = 0;         // I: 0 at ten seconds left, towards 1 at the end
    double strength = 0;          // B: the pulse's strength now
    QString elapsedText;          // _formatTime of the position
    QString remainingText;        // "-" and _formatTime of the remaining time
};

inline constexpr int kvoCompetitionWarningPulseMs = 650;
inline constexpr std::int64_t kvoCompetitionWarningMs = 10'000;

// A time the views give in milliseconds (a real) as microseconds, truncated; 0 when it is no number.
std::chrono::microseconds kvoStageMicrosFromMs(double ms);

KvoCompetitionTimelineValues kvoCompetitionTimelineValues(std::chrono::microseconds position,
                                                          std::chrono::microseconds duration, double u);
