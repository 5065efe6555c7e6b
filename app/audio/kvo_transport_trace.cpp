/*
 * Builds one trace record from the transport's state and the event's own keys, then turns it into
 * a single prefixed text line.
 */
#include "kvo_transport_trace.h"

KvoJson kvoTransportTraceRecord(const KvoTransportTraceState& state, const QString& event,
                                const KvoJson& extra) {
    KvoJson record = KvoJson::object();
    record["seq"] = state.seq;
    record["ms"] = state.ms;
    record["event"] = kvoToUtf8(event);
    record["selection"] = state.selection;
    record["uiPlaying"] = state.uiPlaying;
    record["playerState"] = kvoToUtf8(state.playerState);
    record["native"] = false;
    record["owner"] = nullptr;
    record["loaded"] = state.loaded;
    record["positionMs"] = state.positionMs;
    // Anything but an object, such as null, adds no keys. Extra keys are written last, so one
    // named "positionMs" replaces the value from the state.
    if (extra.is_object()) {
        for (const auto& [key, value] : extra.items()) {
            record[key] = value;
        }
    }
    return record;
}

QString kvoTransportTraceLine(const KvoJson& record) {
    return QStringLiteral("KVO_TRANSPORT ") + QString::fromUtf8(kvoJsonCompact(record));
}
