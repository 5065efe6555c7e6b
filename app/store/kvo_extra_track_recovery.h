#pragma once

#include "kvo_directory_listing.h"
#include "model/kvo_extra_track.h"
#include "model/kvo_team.h"

#include <QString>
#include <QStringList>

#include <functional>

// Extra tracks that exist as files in a team's extra-track folders but not in its record.

// "extra-" and the lower-cased "<trimmed name>-<reference>" with every run of characters other than
// a-z and 0-9 as one "-" and one "-" removed at each end; "extra-track" when nothing is left.
QString kvoRecoveredExtraTrackId(const QString& name, const QString& reference);

// Same length and pairwise equal id, name and track (exact texts).
bool kvoExtraTracksEqual(const KvoExtraTrackList& a, const KvoExtraTrackList& b);

// The folder of a team under "teams" (and "Teams"): the safe form of its name, of its id when the
// name is empty.
QString kvoTeamLibraryFolderName(const KvoTeam& team);

// The two extra-track folders of a team in search order: teams/<folder>/extra, Teams/<folder>/extra.
QStringList kvoTeamExtraTrackFolders(const QString& libraryRoot, const KvoTeam& team);

// The extra tracks found in the folders, in order: per folder its loose audio files in listing
// order, then its sub-folders sorted by name (code units), each played from its first audio file
// by name. A folder that does not exist is passed over; listing errors are thrown.
KvoExtraTrackList kvoDiscoverExtraTracks(const QStringList& extraFolders,
                                         const std::function<QString(const QString&)>& referenceOf,
                                         const KvoDirectoryLister& list);

// Every track reference of the teams: main tracks, count tracks, program tracks, extra tracks.
QStringList kvoTeamTrackReferences(const KvoTeamList& teams);

// The discovered tracks that may be the team's own: none when another team of the library has the
// same folder (case ignored), for its files could be either team's; else those whose reference
// (trimmed, case ignored) no other team of the library holds.
KvoExtraTrackList kvoExtraTracksOfNoOtherTeam(const KvoExtraTrackList& discovered, const KvoTeam& team,
                                              const KvoTeamList& library);

// The team with the discovered tracks appended whose reference and name (trimmed, lower-cased) are
// not known yet, and musicSetup "extended"; the very same team when nothing is appended.
KvoTeam kvoTeamWithDiscoveredExtraTracks(const KvoTeam& team, const KvoExtraTrackList& discovered);

// "1 Zusatzlied wiederhergestellt" or "<n> Zusatzlieder wiederhergestellt".
QString kvoRecoveredStatusText(int count);
// "Zusatzlied aus Dateien wiederhergestellt" or "<n> Zusatzlieder aus Dateien wiederhergestellt".
QString kvoRecoveredLogText(int count);
