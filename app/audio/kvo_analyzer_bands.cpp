/*
 * Turns an event's list into a smoothed frame with functions that keep no state. The caller passes
 * in the last accepted time and the previous smoothed frame, and stores the results. With no last
 * time, a frame is accepted at once.
 */
#include "kvo_analyzer_bands.h"

#include <algorithm>
#include <cmath>

std::optional<QList<double>> kvoAnalyzerEventBands(const QVariant& bands) {
    if (bands.typeId() != QMetaType::QVariantList) {
        return std::nullopt;
    }
    QList<double> frame;
    for (const QVariant& entry : bands.toList()) {
        switch (entry.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double: {
            const double value = entry.toDouble();
            // std::clamp would let NaN through, because its comparisons are false for NaN, so NaN
            // becomes 0 first.
            frame.append(std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0));
            break;
        }
        default:
            break;
        }
    }
    return frame;
}

bool kvoAcceptAnalyzerFrame(std::optional<std::int64_t> lastAcceptedMicros, std::int64_t nowMicros) {
    return !lastAcceptedMicros || nowMicros - *lastAcceptedMicros > 29'999;
}

bool kvoAnalyzerFrameIsSilent(const QList<double>& frame) {
    // An empty frame counts as silent too, since all_of is true for it.
    return std::all_of(frame.begin(), frame.end(), [](double band) { return band <= 0.001; });
}

QList<double> kvoSmoothAnalyzerBands(const QList<double>& previous, const QList<double>& frame) {
    if (previous.size() != frame.size()) {
        return frame;
    }
    QList<double> smoothed;
    smoothed.reserve(frame.size());
    for (qsizetype i = 0; i < frame.size(); ++i) {
        const double before = previous[i];
        const double value = frame[i];
        // Rising from 0.5 to 1.0 gives 0.98; falling from 0.5 to 0.0 gives 0.16.
        const double k = value > before ? 0.96 : 0.68;
        smoothed.append(std::clamp(before + (value - before) * k, 0.0, 1.0));
    }
    return smoothed;
}

std::int64_t kvoAnalyzerSeekPositionMs(std::chrono::microseconds position) {
    return std::clamp<std::int64_t>(position.count() / 1000, 0, 2'147'483'648);
}
