#pragma once

#include <QString>

// A run of the count track: how many plays it has and what a completion does.

// Plays of a run for a repeat setting: "Infinity" gives -1 (endless), else the number (1 when the
// text is no number).
int kvoCzRunCount(const QString& repeat);

struct KvoCzCompletionStep {
    bool playAgain = false; // rewind and resume; else the run is over
    int remaining = 0;      // plays left afterwards (a finished run starts over at the full count)
};

// What a completion does with `remaining` plays left under the setting.
KvoCzCompletionStep kvoCzCompletionStep(const QString& repeat, int remaining);
