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
    for (int n = 2; id.isEmpty() || taken(id); ++n) {
        id = base + QLatin1Char('-') + QString::number(n);
    }
    return id;
}

int kvoGiveTeamsIds(KvoJson& teams, const std::function<QString()>& newTeamId) {
    if (!teams.is_array() || !newTeamId) {
        return 0;
    }
    QSet<QString> taken;
    for (const KvoJson& team : teams) {
        if (team.is_object()) {
            taken.insert(teamIdOf(team));
        }
    }
    int given = 0;
    for (KvoJson& team : teams) {
        if (!team.is_object() || !teamIdOf(team).isEmpty()) {
            continue;
        }
        const QString id = kvoFreeTeamId(
            newTeamId(), [&taken](const QString& candidate) { return taken.contains(candidate); });
        taken.insert(id);
        team["id"] = kvoToUtf8(id);
        ++given;
    }
    return given;
}
