#pragma once

#include "model/kvo_team.h"

#include <QString>

#include <optional>

// The current team: the first team whose id is currentId, else the first team; none without teams.
std::optional<KvoTeam> kvoCurrentTeam(const KvoTeamList& teams, const std::optional<QString>& currentId);
