#pragma once

// Seconds to wait after the given number of consecutive failures: 12, 30, 60, 120, then 300 s.
// Counts below 1 read as 1, counts above 5 as 5.
inline int pellarRetryDelayForFailures(int failures) {
    constexpr int delays[] = {12, 30, 60, 120, 300};
    const int clamped = failures < 1 ? 1 : (failures > 5 ? 5 : failures);
    return delays[clamped - 1];
}
