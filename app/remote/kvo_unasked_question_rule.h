#pragma once

#include <cstdint>
#include <optional>

// When a question nobody asked (the standalone checklist after a connect or a change of the host's
// teams, the upload offer) may open over the remote page: only when nothing else lies over the
// page (a menu card, a sheet, a dialog) and the coach has not touched the screen for a moment, so
// that it neither covers what the coach is doing nor takes a tap meant for the page.

// How long the screen must have gone untouched.
inline constexpr int kvoUnaskedQuestionQuietMs = 2000;

// What the page shows and what the coach's fingers did, on the monotonic clock in milliseconds.
struct KvoUnaskedQuestionScene {
    std::optional<std::int64_t> lastTouchMs; // the last press, move or release; none so far
    bool touching = false;                   // a finger (or a mouse button) is down
    bool somethingOpen = false;              // a menu card, a sheet or a dialog lies over the page
};

struct KvoUnaskedQuestionVerdict {
    bool openNow = false;
    // When it may not open yet: how long until it may, as far as the touches go (0: once the scene
    // changes, a lift of the finger or a close).
    int waitMs = 0;

    bool operator==(const KvoUnaskedQuestionVerdict&) const = default;
};

KvoUnaskedQuestionVerdict kvoUnaskedQuestionVerdict(const KvoUnaskedQuestionScene& scene, std::int64_t nowMs);
