#pragma once

#include "model/kvo_main_program.h"
#include "model/kvo_team.h"

#include <QSet>
#include <QString>

// The programs an edit dialog produced, laid onto the team as it is now: a program that still
// exists keeps its current cuts, its current track unless the dialog picked a new file for it
// (pickedIds), and its current anchors unless its track changed. A program the team no longer
// has is taken as the dialog made it. No program at all gives the team's first program alone.
KvoMainProgramList kvoEditedProgramsOnCurrentTeam(const KvoTeam& current, const KvoMainProgramList& edited,
                                                  const QSet<QString>& pickedIds);

// Whether the two lists write the same JSON text.
bool kvoMainProgramsSameJson(const KvoMainProgramList& a, const KvoMainProgramList& b);
