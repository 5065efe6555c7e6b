#pragma once

#include "util/kvo_json.h"

#include <QString>

#include <cstdint>
#include <functional>

class KvoRandom;

// The id of a new team: the time in milliseconds since the epoch and a number below 36^3 drawn
// from random, both in base 36.
QString kvoNewTeamId(std::int64_t nowMillis, KvoRandom& random);

// made (trimmed), or made with "-2", "-3", ... appended: the first that is not empty and not taken.
QString kvoFreeTeamId(const QString& made, const std::function<bool(const QString&)>& taken);

// Gives every team object of the list an id that no other team of the list has, so that each can
// be selected and addressed by it: a team whose trimmed id is empty gets one from newTeamId (only
// when newTeamId is given), a team whose trimmed id an earlier team of the list already has gets
// that id with "-2", "-3", ... appended; both made free (kvoFreeTeamId) against the ids of the
// whole list. The first team of an id keeps it. heldElsewhere(own, candidate), when given, also
// takes a made id: whether candidate, made for a second team of the trimmed id own (empty for a
// team without id), is held outside the list. Returns how many teams got an id; anything but a
// list is left as it is.
int kvoGiveTeamsIds(KvoJson& teams, const std::function<QString()>& newTeamId,
                    const std::function<bool(const QString& own, const QString& candidate)>& heldElsewhere = {});

// Whether kvoGiveTeamsIds would give a team of the list an id (with or without newTeamId).
bool kvoTeamsWantIds(const KvoJson& teams, bool withNewTeamId);
