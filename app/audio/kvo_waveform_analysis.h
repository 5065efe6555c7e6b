#pragma once

#include <QList>

#include <chrono>
#include <optional>

// Pure functions over a track's waveform: peak levels 0..1 of equal slices of the track, in
// track order (8192 of them from the waveform cache; any count works here).

// The start of the audible music: the first slice at or above the threshold (the larger of 0.015
// and 2.5 % of the loudest slice) after which more than half of the next 0.09 s (at least two
// slices) stays at or above half the threshold. Absent for an empty or silent waveform, a duration
// of 0 or less, or when no slice qualifies.
std::optional<std::chrono::microseconds> kvoWaveformAudioStart(const QList<double>& waveform,
                                                               std::chrono::microseconds duration);

// The drawing level 0..1 of the part of the track between two fractions (0..1) of it: a mix of
// the root mean square and the peak of its slices, raised to the power 3.2.
double kvoWaveformVisualLevelForRange(const QList<double>& waveform, double from, double to);

// Moves a mark tapped live onto the beat onset it belongs to: the strongest rise within 180 ms
// before and 30 ms after the mark. The mark stays where it is when no rise of at least 0.055 is
// found, when the waveform has 7 values or fewer, or when the duration is 0 or less.
std::chrono::microseconds kvoSnapLiveMarkToWaveform(std::chrono::microseconds duration,
                                                    const QList<double>& waveform,
                                                    std::chrono::microseconds mark);
