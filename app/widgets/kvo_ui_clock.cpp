/*
 * Callers without a handle share one real clock, built once.
 */
#include "kvo_ui_clock.h"

KvoClock& kvoClockOr(const KvoUiClock* handle) {
    static KvoRealClock realClock;
    return handle ? handle->clock() : realClock;
}
