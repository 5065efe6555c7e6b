// When a question nobody asked may open over the remote page.
#include "kvo_unasked_question_rule.h"

#include <algorithm>

KvoUnaskedQuestionVerdict kvoUnaskedQuestionVerdict(const KvoUnaskedQuestionScene& scene, std::int64_t nowMs) {
    if (scene.somethingOpen || scene.touching) {
        return {false, 0};
    }
    if (scene.lastTouchMs) {
        // A clock that went back counts as a touch just now.
        const std::int64_t since = std::max<std::int64_t>(0, nowMs - *scene.lastTouchMs);
        if (since < kvoUnaskedQuestionQuietMs) {
            return {false, static_cast<int>(kvoUnaskedQuestionQuietMs - since)};
        }
    }
    return {true, 0};
}
