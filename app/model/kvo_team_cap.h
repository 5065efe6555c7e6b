#pragma once

#include "util/kvo_json.h"

#include <QString>

// How many teams a library holds. Every way a team comes in (the create dialog, team packages,
// the import of an old program folder, the hand-over of a remote's copy) is held to it, and so is
// what another device's whole team list may hold (a peer's or a host's state, a standalone
// package): a host never holds more than its remotes, its standalone copies and its peers accept.
// Every team costs on every screen and in every state document.
inline constexpr qsizetype kvoTeamsMax = 300;

// Whether a change that leaves the library with teamsAfter teams where it held teamsBefore is
// refused: it adds teams beyond kvoTeamsMax. A library that already holds more (written by an
// older version) keeps them and takes updates, but no new team until it is below the cap again.
bool kvoTeamCapRefuses(qsizetype teamsBefore, qsizetype teamsAfter);

// Whether a list of teams from another device is longer than kvoTeamsMax (false for anything that
// is not a list).
bool kvoTooManyIncomingTeams(const KvoJson& teams);

// "zu viele Teams (<count>, höchstens <max>)".
QString kvoTooManyTeamsText(qsizetype count);
