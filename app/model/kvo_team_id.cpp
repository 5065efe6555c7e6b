/*
 * Makes ids for new teams and mends lists in which ids are missing or repeated. kvoGiveTeamsIds
 * goes over the list twice: it first gathers the ids in use, then changes just the teams that need
 * one, so a made id cannot clash with a team further down. kvoTeamsWantIds makes the same decision
 * without changing the list.
 */
#include "kvo_team_id.h"

#include "util/kvo_base36.h"
#include "util/kvo_lenient.h"
#include "util/kvo_random.h"

#include <QSet>

namespace {

QString teamIdOf(const KvoJson& team) {
    return kvoReadText(kvoField(team, "id")).trimmed();
}

} // namespace

QString kvoNewTeamId(std::int64_t nowMillis, KvoRandom& random) {
    return kvoBase36(nowMillis) + kvoBase36(static_cast<std::uint64_t>(random.below(46656)));
}

QString kvoFreeTeamId(const QString& made, const std::function<bool(const QString&)>& taken) {
    const QString base = made.trimmed();
    QString id = base;
    // The loop ends only at a candidate that taken lets through. An empty base is passed over
    // without asking, so its first candidate is "-2".
    for (int n = 2; id.isEmpty() || taken(id); ++n) {
        id = base + QLatin1Char('-') + QString::number(n);
    }
    return id;
}

int kvoGiveTeamsIds(KvoJson& teams, const std::function<QString()>& newTeamId,
                    const std::function<bool(const QString& own, const QString& candidate)>& heldElsewhere) {
    if (!teams.is_array()) {
        return 0;
    }
    QSet<QString> taken;
    for (const KvoJson& team : teams) {
        if (team.is_object()) {
            taken.insert(teamIdOf(team));
        }
    }
    // kept holds the ids of the teams already passed, taken those of the whole list. For a, a, a-2
    // the second team finds a-2 taken by the third and becomes a-3.
    QSet<QString> kept;
    int given = 0;
    for (KvoJson& team : teams) {
        if (!team.is_object()) {
            continue;
        }
        const QString own = teamIdOf(team);
        const auto isTaken = [&](const QString& candidate) {
            return taken.contains(candidate) || (heldElsewhere && heldElsewhere(own, candidate));
        };
        QString id;
        if (own.isEmpty()) {
            if (!newTeamId) {
                continue;
            }
            id = kvoFreeTeamId(newTeamId(), isTaken);
        } else if (kept.contains(own)) {
            id = kvoFreeTeamId(own, isTaken);
        } else {
            // The stored text is not rewritten, so spaces around a first holder's id stay.
            kept.insert(own);
            continue;
        }
        taken.insert(id);
        kept.insert(id);
        team["id"] = kvoToUtf8(id);
        ++given;
    }
    return given;
}

bool kvoTeamsWantIds(const KvoJson& teams, bool withNewTeamId) {
    if (!teams.is_array()) {
        return false;
    }
    QSet<QString> seen;
    for (const KvoJson& team : teams) {
        if (!team.is_object()) {
            continue;
        }
        const QString id = teamIdOf(team);
        // An empty id is decided by withNewTeamId alone; two empty ids are not a repeat.
        if (id.isEmpty() ? withNewTeamId : seen.contains(id)) {
            return true;
        }
        seen.insert(id);
    }
    return false;
}
