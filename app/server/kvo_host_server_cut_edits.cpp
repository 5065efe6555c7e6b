// The remote edits of a team's cut list and extra-track order: each addresses a team by id, copies
// its list, stamps and replaces the team and publishes the teams; the command fails when the save
// that holds the edit could not be written.
#include "kvo_host_server.h"
#include "kvo_read_command_int.h"
#include "kvo_remote_command.h"
#include "model/kvo_cut_identity.h"
#include "model/kvo_list_move.h"
#include "sync/kvo_cut_list_events.h"
#include "util/kvo_clock.h"

#include "util/kvo_lenient.h"

#include <cmath>

namespace {

const QString invalidCutTimesLog = QStringLiteral("Ungültige Cut-Zeiten vom Remote verworfen.");

// A key that holds null still counts as present. The segment update relies on this to tell "end":
// null, which clears the end, from a missing end, which keeps it.
bool hasKey(const KvoJson& command, const char* key) {
    return command.is_object() && command.contains(key);
}

// A cut time a remote sent that names a number beyond a double's range, an infinity or NaN. Such a
// time is refused like an out-of-order one instead of falling back to the cut's own time.
bool namesNonFiniteNumber(const KvoJson& value) {
    if (value.is_number()) {
        return !std::isfinite(value.get<double>());
    }
    // Null, booleans, lists and objects name no number at all, so they are not refused here.
    if (!value.is_string()) {
        return false;
    }
    // Normalised so that one spelling covers the variants: " +Infinity " becomes "+infinity" and,
    // without its sign, "infinity", which is refused.
    QString text = kvoReadText(value).trimmed().toLower();
    if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))) {
        text.remove(0, 1);
    }
    if (text == QStringLiteral("nan") || text == QStringLiteral("inf") ||
        text == QStringLiteral("infinity")) {
        return true;
    }
    // A decimal beyond a double's range (1e400) overflows to an infinity.
    const double number = text.toDouble();
    // Text that is no number, such as "abc", converts to 0.0 and so counts as finite. It passes
    // this test and is left to the fallback in the caller.
    return !std::isfinite(number);
}

} // namespace

void KvoHostServer::_replaceTeamFromRemote(const KvoTeam& team, bool everyMatch, bool endReorderMode) {
    // Without a page on screen the team list stays untouched; the caller is not told.
    if (!m_host->hostMounted()) {
        return;
    }
    m_host->hostReplaceTeamFromRemote(team, everyMatch, endReorderMode);
}

// Fields missing from the command keep the cut's own values. Unlike the add, delete and reorder
// commands, this one does not test whether the main or count track plays.
QCoro::Task<> KvoHostServer::_applyRemoteSegmentUpdate(KvoJson command) {
    const std::optional<QString> teamId = kvoCommandText(command, "teamId");
    const int index = kvoCommandInt(command, "index", -1);
    if (!teamId || teamId->isEmpty() || index < 0) {
        co_return;
    }
    const std::optional<KvoTeam> team = m_host->hostTeamById(*teamId);
    if (!team || index >= team->segments().size()) {
        co_return;
    }
    const KvoSegment cut = team->segments().at(index);
    // A cut without a start is treated as starting at 0.0, and that value is then written into the
    // changed cut.
    const double currentStart = cut.start().value_or(0.0);
    if ((hasKey(command, "start") && namesNonFiniteNumber(command.at("start"))) ||
        (hasKey(command, "end") && namesNonFiniteNumber(command.at("end")))) {
        m_host->hostAppendLog(invalidCutTimesLog);
        co_return;
    }
    const double start =
        hasKey(command, "start") ? kvoReadCommandDouble(command.at("start"), currentStart) : currentStart;
    // There are three cases: no end key keeps the cut's end, null or blank text removes it, and
    // anything else is read as a number. Unreadable text falls back to the present end, or to 0.0
    // if there is none, which the order check below then refuses.
    std::optional<double> end = cut.end();
    if (hasKey(command, "end")) {
        const KvoJson& endValue = command.at("end");
        if (endValue.is_null() || kvoReadText(endValue).trimmed().isEmpty()) {
            end.reset();
        } else {
            end = kvoReadCommandDouble(endValue, cut.end().value_or(0.0));
        }
    }
    // The check uses the merged values, so sending just a start of 50 for a cut that ends at 40 is
    // refused. An end equal to the start is refused as well, while a cut without an end passes.
    if (start < 0.0 || (end && *end <= start)) {
        m_host->hostAppendLog(invalidCutTimesLog);
        co_return;
    }
    const std::optional<QString> name = kvoCommandText(command, "name");
    // An empty end looks the same to copyWith as one that was left out, so clearEnd has to say
    // that the end is to be removed.
    const KvoSegment changed = cut.copyWith(
        {.name = name.value_or(cut.name()), .start = start, .end = end, .clearEnd = !end.has_value()});
    const KvoSegment newCut = kvoMarkCutChanged(m_clock, m_host->hostPellarServerId(), changed);
    KvoSegmentList cuts = team->segments();
    // The list is a copy and the index was checked against the same team. This very newCut also
    // goes into the queue below, so both carry the same change mark.
    cuts[index] = newCut;
    const KvoTeam stamped = kvoStampTeamModified(m_clock, team->copyWith({.segments = cuts}));
    _replaceTeamFromRemote(stamped, true);
    // Receives the team as it was before the edit. It is queued ahead of _pushTeamsState, which
    // saves first and then schedules the event sync.
    m_host->hostQueueCutUpsert(*team, newCut, index);
    co_await _pushTeamsState(true);
}

QCoro::Task<> KvoHostServer::_applyRemoteSegmentAdd(KvoJson command) {
    const std::optional<QString> teamId = kvoCommandText(command, "teamId");
    if (!teamId || teamId->isEmpty() || m_host->hostMainOrCadenzoPlays()) {
        co_return;
    }
    const std::optional<KvoTeam> team = m_host->hostTeamById(*teamId);
    if (!team) {
        co_return;
    }
    // Nothing but teamId is read from the command: the new cut comes from the clock, the random
    // source and the server id, so a name or times sent along have no effect.
    const KvoSegment cut = kvoNewSyncedCut(m_clock, m_random, m_host->hostPellarServerId());
    KvoSegmentList cuts = team->segments();
    cuts.append(cut);
    const KvoTeam stamped = kvoStampTeamModified(m_clock, team->copyWith({.segments = cuts}));
    _replaceTeamFromRemote(stamped, false, true);
    // The new cut sits at the end: three cuts become four and the index is 3.
    m_host->hostQueueCutUpsert(*team, cut, static_cast<int>(cuts.size()) - 1);
    co_await _pushTeamsState(true);
}

QCoro::Task<> KvoHostServer::_applyRemoteSegmentDelete(KvoJson command) {
    const std::optional<QString> teamId = kvoCommandText(command, "teamId");
    const int index = kvoCommandInt(command, "index", -1);
    if (!teamId || teamId->isEmpty() || index < 0 || m_host->hostMainOrCadenzoPlays()) {
        co_return;
    }
    const std::optional<KvoTeam> team = m_host->hostTeamById(*teamId);
    if (!team || index >= team->segments().size()) {
        co_return;
    }
    KvoSegmentList cuts = team->segments();
    // The removed cut is kept because the delete event is built from it after it has left the
    // list.
    const KvoSegment removed = cuts.takeAt(index);
    // Counted after the removal: of two cuts one is left, 1 < 2 holds, and the reorder mode ends
    // because there is nothing left to reorder.
    const bool fewerThanTwo = cuts.size() < 2;
    const KvoTeam stamped = kvoStampTeamModified(m_clock, team->copyWith({.segments = cuts}));
    _replaceTeamFromRemote(stamped, false, fewerThanTwo);
    m_host->hostQueuePellarEvent(QStringLiteral("team.cut.delete"),
                                 kvoCutDeleteEventPayload(removed, team->resolvedActiveProgramId()),
                                 team->id());
    co_await _pushTeamsState(true);
}

// Holds the checks both reorder commands share; entries supplies the length of the list in
// question. The result carries a copy of the team, so the caller edits the same state the indices
// were checked against.
std::optional<KvoHostServer::KvoRemoteMove>
KvoHostServer::_remoteMove(const KvoJson& command, const std::function<qsizetype(const KvoTeam&)>& entries) const {
    // Nothing is moved while the main track or the count track plays.
    const std::optional<QString> teamId = kvoCommandText(command, "teamId");
    const int from = kvoCommandInt(command, "oldIndex", -1);
    const int to = kvoCommandInt(command, "newIndex", -1);
    if (!teamId || teamId->isEmpty() || from < 0 || to < 0 || m_host->hostMainOrCadenzoPlays()) {
        return std::nullopt;
    }
    const std::optional<KvoTeam> team = m_host->hostTeamById(*teamId);
    // The target is an existing position and not a gap: with four entries 0 to 3 are valid, and 4
    // is refused.
    if (!team || from >= entries(*team) || to >= entries(*team)) {
        return std::nullopt;
    }
    return KvoRemoteMove{*team, from, to};
}

QCoro::Task<> KvoHostServer::_applyRemoteSegmentReorder(KvoJson command) {
    const std::optional<KvoRemoteMove> move =
        _remoteMove(command, [](const KvoTeam& team) { return team.segments().size(); });
    if (!move) {
        co_return;
    }
    // Refers into move, which lives in the coroutine's frame and so outlasts the await at the end.
    const KvoTeam& team = move->team;
    const KvoSegmentList cuts = kvoMoveEntry(team.segments(), move->from, move->to);
    const KvoTeam stamped = kvoStampTeamModified(m_clock, team.copyWith({.segments = cuts}));
    _replaceTeamFromRemote(stamped, false);
    // The payload is built from the list after the move, while the program id comes from the team
    // before it.
    m_host->hostQueuePellarEvent(QStringLiteral("team.cuts.order"),
                                 kvoCutsOrderEventPayload(cuts, team.resolvedActiveProgramId()), team.id());
    co_await _pushTeamsState(true);
}

// Takes the same path as the cut reorder, bounded by the number of extra tracks, but queues no
// event of its own; the new order goes out with the stamped team.
QCoro::Task<> KvoHostServer::_applyRemoteExtraTrackReorder(KvoJson command) {
    const std::optional<KvoRemoteMove> move =
        _remoteMove(command, [](const KvoTeam& team) { return team.extraTracks().size(); });
    if (!move) {
        co_return;
    }
    const KvoTeam& team = move->team;
    const KvoTeam stamped = kvoStampTeamModified(
        m_clock, team.copyWith({.extraTracks = kvoMoveEntry(team.extraTracks(), move->from, move->to)}));
    _replaceTeamFromRemote(stamped, false);
    co_await _pushTeamsState(true);
}
