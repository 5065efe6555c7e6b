#pragma once

#include <QString>
#include <QStringList>

// The read-only look at this host's Pellar state that the control center's "Sync Debug" opens.

// How many journal lines the look shows.
inline constexpr int kvoPellarSyncDebugJournalLines = 50;

// The last `count` lines of the journal files in the folder (pellar_<date>.jsonl, the newest day
// last), oldest first. Reads only the end of each file; empty lines are skipped.
QStringList kvoPellarJournalTail(const QString& folder, int count);
