#pragma once

#include "util/kvo_json.h"

#include <QString>

#include <cstdint>

// What one transport trace line says about the main transport, besides the event's own keys.
struct KvoTransportTraceState {
    int seq = 0;
    std::int64_t ms = 0;
    int selection = 0;
    bool uiPlaying = false;
    QString playerState{};
    bool loaded = false;
    std::int64_t positionMs = 0;
};

// The record of one trace line: seq, ms, event, selection, uiPlaying, playerState, native (false),
// owner (null), loaded, positionMs, then the extra keys over them.
KvoJson kvoTransportTraceRecord(const KvoTransportTraceState& state, const QString& event,
                                const KvoJson& extra);

// The line written to the debug output: "KVO_TRANSPORT " and the record as compact JSON.
QString kvoTransportTraceLine(const KvoJson& record);
