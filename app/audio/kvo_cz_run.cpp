/*
 * Counts down the plays of a run without storing the count, which the caller passes in and takes
 * back.
 */
#include "kvo_cz_run.h"

int kvoCzRunCount(const QString& repeat) {
    if (repeat == QStringLiteral("Infinity")) {
        return -1;
    }
    bool ok = false;
    const int count = repeat.toInt(&ok);
    return ok ? count : 1;
}

KvoCzCompletionStep kvoCzCompletionStep(const QString& repeat, int remaining) {
    // With "3" the completions give 2, then 1, then stop with 3 again.
    if (remaining > 1) {
        return {true, remaining - 1};
    }
    if (repeat == QStringLiteral("Infinity")) {
        return {true, remaining};
    }
    return {false, kvoCzRunCount(repeat)};
}
