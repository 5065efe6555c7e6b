/*
 * Works out edits of a team without touching the one passed in: the index is checked first where
 * there is one, then a changed copy is built, and an empty result tells the caller that nothing is
 * to be applied. A typed time or a rename yields only a cut, which kvoRemoteTeamWithCut can then
 * put into a team. The identity functions let a caller note a cut and find its position again
 * after the list has changed.
 */
#include "kvo_remote_cut_edits.h"

#include "model/kvo_list_move.h"
#include "widgets/kvo_time_format.h"

namespace {

bool remoteEditIndexValid(int index, qsizetype count) {
    return index >= 0 && index < count;
}

} // namespace

bool kvoRemoteEditBlockedByPlayback(const KvoRemoteValues& values) {
    return values.mainPlaying || values.czPlaying || values.specialPlaying;
}

KvoRemoteCutTimeEdit kvoRemoteCutTimeEdit(const KvoTeam& team, int index, const QString& text, bool isEnd,
                                          std::int64_t durationMs) {
    if (!remoteEditIndexValid(index, team.segments().size())) {
        return {};
    }
    const KvoSegment& cut = team.segments().at(index);
    // A cut without a start is judged as starting at 0. The length is scaled by 1000, so 90000 ms
    // is passed as 90000000.
    const kvo::CutTimeInputValidation result = kvo::validateCutTimeInput(
        text, cut.start().value_or(0.0), cut.end(), isEnd, kvo::Duration(durationMs * 1000));
    if (!result.isValid) {
        return {kvo::cutTimeInputIssueMessage(result.issue.value_or(kvo::CutTimeInputIssue::invalidFormat)),
                std::nullopt};
    }
    // The same value is no edit; an empty end on a cut without end neither.
    if (result.seconds == (isEnd ? cut.end() : cut.start())) {
        return {};
    }
    if (!isEnd) {
        return {std::nullopt, cut.copyWith({.start = result.seconds})};
    }
    if (result.seconds) {
        return {std::nullopt, cut.copyWith({.end = result.seconds})};
    }
    // Reached only when the cut has an end and the typed one is empty, so the end is dropped
    // through its own flag instead of a value.
    return {std::nullopt, cut.copyWith({.clearEnd = true})};
}

std::optional<KvoSegment> kvoRemoteCutRename(const KvoTeam& team, int index, const QString& name) {
    if (!remoteEditIndexValid(index, team.segments().size())) {
        return std::nullopt;
    }
    const KvoSegment& cut = team.segments().at(index);
    const QString trimmed = name.trimmed();
    // Only the typed name is trimmed: a stored "A " typed again unchanged becomes "A" and counts
    // as a rename.
    if (trimmed == cut.name()) {
        return std::nullopt;
    }
    return cut.copyWith({.name = trimmed});
}

std::optional<KvoTeam> kvoRemoteTeamWithCut(const KvoTeam& team, int index, const KvoSegment& cut,
                                            std::int64_t now) {
    if (!remoteEditIndexValid(index, team.segments().size())) {
        return std::nullopt;
    }
    KvoSegmentList cuts = team.segments();
    cuts[index] = cut;
    // The cast comes before the division to keep the fraction: 1500 becomes 1.5, not 1.
    return team.copyWith({.segments = cuts, .teamModified = static_cast<double>(now) / 1000.0});
}

KvoTeam kvoRemoteTeamWithNewCut(const KvoTeam& team) {
    KvoSegment::Fields fields;
    fields.start = 0.0;
    KvoSegmentList cuts = team.segments();
    cuts.append(KvoSegment(fields));
    // Unlike kvoRemoteTeamWithCut, this leaves the modified marker as it was.
    return team.copyWith({.segments = cuts});
}

std::optional<KvoTeam> kvoRemoteTeamWithMovedCut(const KvoTeam& team, int oldIndex, int newIndex) {
    const qsizetype count = team.segments().size();
    if (oldIndex == newIndex || !remoteEditIndexValid(oldIndex, count) ||
        !remoteEditIndexValid(newIndex, count)) {
        return std::nullopt;
    }
    return team.copyWith({.segments = kvoMoveEntry(team.segments(), oldIndex, newIndex)});
}

std::optional<KvoTeam> kvoRemoteTeamWithMovedExtraTrack(const KvoTeam& team, int oldIndex, int newIndex) {
    const qsizetype count = team.extraTracks().size();
    if (oldIndex == newIndex || !remoteEditIndexValid(oldIndex, count) ||
        !remoteEditIndexValid(newIndex, count)) {
        return std::nullopt;
    }
    return team.copyWith({.extraTracks = kvoMoveEntry(team.extraTracks(), oldIndex, newIndex)});
}

QString kvoRemoteCutIdentity(const KvoSegment& cut) {
    if (!cut.syncId().isEmpty()) {
        return QStringLiteral("sync:") + cut.syncId();
    }
    // The prefixes keep a sync id from ever matching a JSON text. A JSON identity holds only while
    // the cut's JSON stays the same.
    return QStringLiteral("json:") + QString::fromUtf8(kvoJsonCompact(cut.toJson()));
}

int kvoRemoteIndexOfCut(const KvoSegmentList& cuts, const QString& identity) {
    for (qsizetype i = 0; i < cuts.size(); ++i) {
        // The first match wins, so of two cuts with equal JSON and no sync id the earlier one is
        // found.
        if (kvoRemoteCutIdentity(cuts.at(i)) == identity) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool kvoRemoteEditModeEndsAfterDelete(qsizetype cutsLeft, qsizetype extraTracks) {
    // Both lists must be short: one cut left beside two extra tracks keeps the mode on.
    return cutsLeft < 2 && extraTracks < 2;
}
