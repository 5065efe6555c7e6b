#pragma once

#include "model/kvo_segment.h"
#include "model/kvo_team.h"
#include "util/kvo_json.h"

#include <QString>

#include <string>

// What the Pellar benchmarks feed a host: a team with cuts of its own, and a peer's new cuts for
// it, each as its own event.

// A team with `knownCuts` cuts of its own (8 s each, from 0) in its one program.
inline KvoTeam kvoBenchPellarTeam(const QString& id, const QString& name, int knownCuts) {
    KvoSegmentList cuts;
    for (int i = 0; i < knownCuts; ++i) {
        cuts.append(KvoSegment(KvoSegment::Fields{.name = QStringLiteral("Teil %1").arg(i),
                                                  .start = i * 8.0,
                                                  .end = i * 8.0 + 8.0,
                                                  .syncId = QStringLiteral("own-%1").arg(i),
                                                  .revision = QStringLiteral("r1")}));
    }
    return KvoTeam(
        KvoTeam::Fields{.id = id, .name = name, .segments = cuts, .teamModified = 100.0, .seasonEpoch = 5.0});
}

// `count` cuts of the peer that the team has not seen, as "team.cut.upsert" events appended behind
// its `knownCuts` cuts; each event's and cut's ids end in `keyPrefix` and the cut's number.
inline KvoJson kvoBenchPellarNewCutEvents(const std::string& keyPrefix, const std::string& teamId, int count,
                                          int knownCuts) {
    KvoJson events = KvoJson::array();
    for (int i = 0; i < count; ++i) {
        const std::string key = keyPrefix + std::to_string(i);
        KvoJson cut = {{"name", "Neu " + key},
                       {"start", 200.0 + i},
                       {"end", 200.5 + i},
                       {"syncId", "peer-" + key},
                       {"revision", "r-" + key}};
        events.push_back(
            KvoJson::object({{"id", "ev-" + key},
                             {"sourceServerId", "kvo-bench-peer"},
                             {"type", "team.cut.upsert"},
                             {"teamId", teamId},
                             {"payload", {{"cut", cut}, {"index", knownCuts + i}, {"seasonEpoch", 5.0}}}}));
    }
    return events;
}
