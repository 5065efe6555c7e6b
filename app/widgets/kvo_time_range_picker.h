#pragma once

#include "kvo_time_format.h"

#include <QString>

#include <optional>

// The result of the cut-time range wheel picker: both times as minutes, ":" and two-digit seconds,
// handed to the cut's start and end editing as if typed.
struct KvoTimeRangeResult {
    QString startText;
    QString endText;

    bool operator==(const KvoTimeRangeResult&) const = default;
};

// What the picker's wheels start with.
struct KvoTimeRangePickerSetup {
    int maxSeconds = 0;    // M: the track's whole seconds, 3599 without a track length
    int highestMinute = 0; // the minute wheels offer 0 ..  this
    int startMinute = 0;
    int startSecond = 0;
    int endMinute = 0;
    int endSecond = 0;

    bool operator==(const KvoTimeRangePickerSetup&) const = default;
};

// Limits and first wheel values from the texts the cut card shows ("--:--" for no end, which puts
// the end wheels on the start) and the track length (none or below 1 µs: no length).
KvoTimeRangePickerSetup kvoTimeRangePickerSetup(const QString& startText, const QString& endText,
                                                std::optional<kvo::Duration> trackDuration);

// "Übernehmen": the four wheel values clamped to the track, the start kept below the end of the
// track and the end after the start.
KvoTimeRangeResult kvoTimeRangePickerApply(int maxSeconds, int startMinute, int startSecond, int endMinute,
                                           int endSecond);

// The picker is a centred dialog on a phone held in landscape, a bottom sheet elsewhere.
bool kvoTimeRangePickerUsesDialog(double width, double height);
// Its height limit: the screen height less 48, never below 260.
double kvoTimeRangePickerMaxHeight(double screenHeight);
