#pragma once

#include <QList>
#include <QVariant>

#include <chrono>
#include <cstdint>
#include <optional>

// The steps of the host page's spectrum frame pipeline: accepting frames from the runner's
// events, smoothing them and deciding what the main deck shows. The page holds the state (the
// smoothed history and the time of the last accepted frame) and calls these in order.

// The numbers of an event's "bands" list in their order, each clamped to 0..1; entries of other
// kinds are dropped. None when the value is not a list.
std::optional<QList<double>> kvoAnalyzerEventBands(const QVariant& bands);

// Whether a frame arriving at nowMicros is shown: only from 30 ms after the last accepted one on
// (a difference of up to 29,999 microseconds drops it). Times are of one monotonic clock.
bool kvoAcceptAnalyzerFrame(std::optional<std::int64_t> lastAcceptedMicros, std::int64_t nowMicros);

// Whether every band is at most 0.001: silence, or a position past the decoded audio.
bool kvoAnalyzerFrameIsSilent(const QList<double>& frame);

// One smoothing step: with a history of the same length each band moves towards the new value by
// 0.96 of the gap when rising and 0.68 when falling or equal, clamped to 0..1; otherwise (first
// frame after a clear, another band count) the frame is taken as it came.
QList<double> kvoSmoothAnalyzerBands(const QList<double>& previous, const QList<double>& frame);

// The "positionMs" of a seek: whole milliseconds (fraction dropped), clamped to 0..2,147,483,648.
std::int64_t kvoAnalyzerSeekPositionMs(std::chrono::microseconds position);
