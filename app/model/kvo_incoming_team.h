#pragma once

#include "kvo_segment.h"
#include "util/kvo_json.h"

#include <QString>

// Teams that other devices bring (Pellar peers, team packages) are shown on every screen and
// written into every state document, so their texts are cleaned and bounded and their lists capped
// before they are kept. The host's own edits are not touched.
inline constexpr qsizetype kvoTeamTextMaxLength = 120;
inline constexpr qsizetype kvoCutsPerProgramMax = 500;
inline constexpr qsizetype kvoExtraTracksPerTeamMax = 100;
// A team's name, category, club or season label, or the name of a program, cut or extra track:
// cleaned like a display name (kvoSanitizedDisplayText) to at most kvoTeamTextMaxLength units.
QString kvoCleanIncomingTeamText(const QString& text);

// The cut with its name cleaned.
KvoSegment kvoCleanIncomingCut(const KvoSegment& cut);

// A team object of another device, in place: its texts cleaned, the cuts of the team and of each
// program cut to the first kvoCutsPerProgramMax, the extra tracks to the first
// kvoExtraTracksPerTeamMax. Anything that is not an object is left as it is.
void kvoCleanIncomingTeamJson(KvoJson& team);

// A team object that comes in (from another device, an import, a push) whose name is absent,
// null or blank gets the name a team without one is read with, "Unbenannt": a team that is taken is
// one that the start's check of the state file counts as usable. Anything that is not an object is
// left as it is.
void kvoNameUnnamedIncomingTeam(KvoJson& team);
