#pragma once

#include "kvo_remote_mirror.h"
#include "model/kvo_segment.h"
#include "model/kvo_team.h"

#include <QString>

#include <cstdint>
#include <optional>

// The remote's edits of the host's current team, as pure decisions over the remote's own copy:
// what a typed time, a rename, an add or a move makes of the team, and how a cut is found again
// after the delete dialog. The page puts the result in place and sends the matching command.

// The main track, the count track or a training track plays; an active extra track blocks no edit.
bool kvoRemoteEditBlockedByPlayback(const KvoRemoteValues& values);

// What a typed cut time does: a notice (refused), a new cut (send it), or neither (no change).
struct KvoRemoteCutTimeEdit {
    std::optional<QString> notice;
    std::optional<KvoSegment> cut;
};
// The start (isEnd false) or end of the cut at index typed as `text`, judged against the cut's
// other bound and the track length in milliseconds (0: unknown). An out-of-range index gives
// neither.
KvoRemoteCutTimeEdit kvoRemoteCutTimeEdit(const KvoTeam& team, int index, const QString& text, bool isEnd,
                                          std::int64_t durationMs);
// The cut at index renamed to the trimmed name; none when the index is out of range or the name
// stays the same. An empty name is allowed.
std::optional<KvoSegment> kvoRemoteCutRename(const KvoTeam& team, int index, const QString& name);

// The team with the cut at index replaced and its modified marker set to `now` (milliseconds);
// none when the index is out of range.
std::optional<KvoTeam> kvoRemoteTeamWithCut(const KvoTeam& team, int index, const KvoSegment& cut,
                                            std::int64_t now);
// The team with an empty cut appended (no name, start 0, no end, no sync identity).
KvoTeam kvoRemoteTeamWithNewCut(const KvoTeam& team);
// The team with one cut (or extra track) moved from oldIndex to newIndex by the cut studio's move;
// none when the indexes are equal or either lies outside the list.
std::optional<KvoTeam> kvoRemoteTeamWithMovedCut(const KvoTeam& team, int oldIndex, int newIndex);
std::optional<KvoTeam> kvoRemoteTeamWithMovedExtraTrack(const KvoTeam& team, int oldIndex, int newIndex);

// What identifies a cut while the delete dialog is open: its sync id, else (a cut the host has not
// stamped yet) its whole JSON.
QString kvoRemoteCutIdentity(const KvoSegment& cut);
// The index of the cut with that identity in the list; -1 when it is gone.
int kvoRemoteIndexOfCut(const KvoSegmentList& cuts, const QString& identity);

// After a delete that leaves `cutsLeft` cuts: the edit mode ends when fewer than 2 cuts and fewer
// than 2 extra tracks are left to arrange.
bool kvoRemoteEditModeEndsAfterDelete(qsizetype cutsLeft, qsizetype extraTracks);
