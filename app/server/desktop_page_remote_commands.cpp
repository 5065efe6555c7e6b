// Remote commands posted to /api/cmd: the master rule, the one dispatch table of actions and the
// remote edits of a team's cut list and extra-track order.
//
// The table holds every action whose operation the page has. Subsystems that add operations
// (control center, Brimlo, count track, extra tracks, specials, cut capture) add their rows here;
// until then their actions are unknown names, logged and answered 200.
#include "kvo_read_command_int.h"
#include "kvo_remote_command.h"
#include "main/desktop_page_state.h"
#include "model/kvo_cut_identity.h"

#include "util/kvo_lenient.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace {

using Page = KorvantoDesktopPageState;

const QString invalidCutTimesLog = QStringLiteral("Ungültige Cut-Zeiten vom Remote verworfen.");

bool hasKey(const KvoJson& command, const char* key) {
    return command.is_object() && command.contains(key);
}

int intArgument(const KvoJson& command, const char* key, int fallback) {
    return kvoReadCommandInt(kvoField(command, key), fallback);
}

// Each row's operation. A row awaits at most as its last step, so nothing touches the page after
// an await that the page may not outlive.
QCoro::Task<> toggleFullscreen(Page& page, KvoJson) {
    co_await page._toggleFullscreen();
}

QCoro::Task<> selectTeam(Page& page, KvoJson command) {
    const std::optional<QString> id = kvoCommandText(command, "id");
    if (id && !id->isEmpty()) {
        page._selectTeam(*id);
    }
    co_return;
}

QCoro::Task<> selectMainProgram(Page& page, KvoJson command) {
    const std::optional<QString> teamId = kvoCommandText(command, "teamId");
    const std::optional<QString> programId = kvoCommandText(command, "programId");
    if (teamId && !teamId->isEmpty() && programId && !programId->isEmpty()) {
        page._selectMainProgram(*teamId, *programId);
    }
    co_return;
}

QCoro::Task<> playMain(Page& page, KvoJson) {
    co_await page._playMain();
}

QCoro::Task<> pauseMain(Page& page, KvoJson command) {
    const bool preserve =
        kvoReadCommandBool(kvoField(command, "preservePosition")) || page._remoteDeckSplitMode;
    co_await page._pausePlaybackGlobal(preserve);
}

QCoro::Task<> resetMain(Page& page, KvoJson) {
    co_await page._resetMain();
}

QCoro::Task<> seekMain(Page& page, KvoJson command) {
    const std::int64_t millis = kvoSeekMillisFromSeconds(kvoReadCommandDouble(kvoField(command, "pos"), 0.0));
    co_await page._seekMain(static_cast<KvoMicros>(millis) * 1000);
}

QCoro::Task<> finishCutCapture(Page& page, KvoJson) {
    co_await page._finishCutCapture(std::nullopt, false);
}

QCoro::Task<> volMain(Page& page, KvoJson command) {
    page._setMainVolume(intArgument(command, "val", page._volMain), kvoCommandText(command, "teamId"));
    co_return;
}

QCoro::Task<> pauseCadenzo(Page& page, KvoJson) {
    co_await page._pausePlaybackGlobal();
}

QCoro::Task<> updateSegment(Page& page, KvoJson command) {
    co_await page._applyRemoteSegmentUpdate(std::move(command));
}
QCoro::Task<> addSegment(Page& page, KvoJson command) {
    co_await page._applyRemoteSegmentAdd(std::move(command));
}
QCoro::Task<> deleteSegment(Page& page, KvoJson command) {
    co_await page._applyRemoteSegmentDelete(std::move(command));
}
QCoro::Task<> reorderSegment(Page& page, KvoJson command) {
    co_await page._applyRemoteSegmentReorder(std::move(command));
}
QCoro::Task<> reorderExtraTrack(Page& page, KvoJson command) {
    co_await page._applyRemoteExtraTrackReorder(std::move(command));
}

QCoro::Task<> playCut(Page& page, KvoJson command) {
    const int index = intArgument(command, "index", -1);
    const std::optional<KvoTeam> team = page._currentTeam();
    if (team && index >= 0 && index < team->segments().size()) {
        co_await page._playCut(index);
    }
}

QCoro::Task<> stopCut(Page& page, KvoJson) {
    co_await page._finishActiveCut();
}

QCoro::Task<> togglePauseResetMode(Page& page, KvoJson) {
    co_await page._togglePauseResetMode();
}

QCoro::Task<> setRemoteDeckSplit(Page& page, KvoJson command) {
    page._remoteDeckSplitMode = kvoReadCommandBool(kvoField(command, "val"));
    page._requestRebuild();
    co_return;
}

using CommandOperation = QCoro::Task<> (*)(Page&, KvoJson);

struct CommandRow {
    std::string_view action;
    CommandOperation run;
};

// The dispatch table: exact, case-sensitive names.
constexpr std::array commandTable = {
    CommandRow{"toggle_fullscreen", &toggleFullscreen},
    CommandRow{"select_team", &selectTeam},
    CommandRow{"select_main_program", &selectMainProgram},
    CommandRow{"play_main", &playMain},
    CommandRow{"pause_main", &pauseMain},
    CommandRow{"reset_main", &resetMain},
    CommandRow{"seek_main", &seekMain},
    CommandRow{"finish_cut_capture", &finishCutCapture},
    CommandRow{"vol_main", &volMain},
    CommandRow{"pause_cz", &pauseCadenzo},
    CommandRow{"update_segment", &updateSegment},
    CommandRow{"add_segment", &addSegment},
    CommandRow{"delete_segment", &deleteSegment},
    CommandRow{"reorder_segment", &reorderSegment},
    CommandRow{"reorder_extra_track", &reorderExtraTrack},
    CommandRow{"play_cut", &playCut},
    CommandRow{"stop_cut", &stopCut},
    CommandRow{"toggle_pause_reset_mode", &togglePauseResetMode},
    CommandRow{"set_remote_deck_split", &setRemoteDeckSplit},
};

CommandOperation operationFor(const QString& action) {
    const QByteArray name = action.toUtf8();
    const std::string_view view(name.constData(), static_cast<std::size_t>(name.size()));
    for (const CommandRow& row : commandTable) {
        if (row.action == view) {
            return row.run;
        }
    }
    return nullptr;
}

// A cut time a remote sent that names a number beyond a double's range, an infinity or NaN. Such a
// time is refused like an out-of-order one instead of falling back to the cut's own time.
bool namesNonFiniteNumber(const KvoJson& value) {
    if (value.is_number()) {
        return !std::isfinite(value.get<double>());
    }
    if (!value.is_string()) {
        return false;
    }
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
    return !std::isfinite(number);
}

// The list with the moved entry: the item at from removed and put in at to of the shortened list.
template <typename List> List movedEntry(List list, int from, int to) {
    auto item = list.takeAt(from);
    list.insert(to, item);
    return list;
}

} // namespace

bool KorvantoDesktopPageState::_nativeRemoteCommandAllowed(const KvoJson& command) const {
    return kvoRemoteCommandAllowed(command, _masterRemoteId);
}

QCoro::Task<> KorvantoDesktopPageState::_executeRemoteCommand(KvoJson command) {
    const QString action = kvoRemoteCommandAction(command);
    if (action.isEmpty()) {
        co_return;
    }
    _markHostInteraction();
    const CommandOperation run = operationFor(action);
    if (!run) {
        _appendLog(QStringLiteral("Unbekannter Remote-Befehl: ") + action);
        co_return;
    }
    co_await run(*this, std::move(command));
}

void KorvantoDesktopPageState::_replaceTeamFromRemote(const KvoTeam& team, bool everyMatch,
                                                      const std::function<void()>& alsoInSetState) {
    if (!_mounted) {
        return;
    }
    KvoTeamList next = _teams;
    for (KvoTeam& entry : next) {
        if (entry.id() == team.id()) {
            entry = team;
            if (!everyMatch) {
                break;
            }
        }
    }
    _teams = next;
    if (alsoInSetState) {
        alsoInSetState();
    }
    _requestRebuild();
}

QCoro::Task<> KorvantoDesktopPageState::_applyRemoteSegmentUpdate(KvoJson command) {
    const std::optional<QString> teamId = kvoCommandText(command, "teamId");
    const int index = intArgument(command, "index", -1);
    if (!teamId || teamId->isEmpty() || index < 0) {
        co_return;
    }
    const std::optional<KvoTeam> team = _teamById(teamId);
    if (!team || index >= team->segments().size()) {
        co_return;
    }
    const KvoSegment cut = team->segments().at(index);
    const double currentStart = cut.start().value_or(0.0);
    if ((hasKey(command, "start") && namesNonFiniteNumber(command.at("start"))) ||
        (hasKey(command, "end") && namesNonFiniteNumber(command.at("end")))) {
        _appendLog(invalidCutTimesLog);
        co_return;
    }
    const double start =
        hasKey(command, "start") ? kvoReadCommandDouble(command.at("start"), currentStart) : currentStart;
    std::optional<double> end = cut.end();
    if (hasKey(command, "end")) {
        const KvoJson& endValue = command.at("end");
        if (endValue.is_null() || kvoReadText(endValue).trimmed().isEmpty()) {
            end.reset();
        } else {
            end = kvoReadCommandDouble(endValue, cut.end().value_or(0.0));
        }
    }
    if (start < 0.0 || (end && *end <= start)) {
        _appendLog(invalidCutTimesLog);
        co_return;
    }
    const std::optional<QString> name = kvoCommandText(command, "name");
    const KvoSegment changed = cut.copyWith(
        {.name = name.value_or(cut.name()), .start = start, .end = end, .clearEnd = !end.has_value()});
    const KvoSegment newCut = kvoMarkCutChanged(m_clock, _pellarServerId, changed);
    KvoSegmentList cuts = team->segments();
    cuts[index] = newCut;
    const KvoTeam stamped = kvoStampTeamModified(m_clock, team->copyWith({.segments = cuts}));
    _replaceTeamFromRemote(stamped, true);
    _queueCutUpsert(*team, newCut, index);
    co_await _pushTeamsState();
}

QCoro::Task<> KorvantoDesktopPageState::_applyRemoteSegmentAdd(KvoJson command) {
    const std::optional<QString> teamId = kvoCommandText(command, "teamId");
    if (!teamId || teamId->isEmpty() || _mainPlaying || _isCzPlaying) {
        co_return;
    }
    const std::optional<KvoTeam> team = _teamById(teamId);
    if (!team) {
        co_return;
    }
    const KvoSegment cut = kvoNewSyncedCut(m_clock, m_random, _pellarServerId);
    KvoSegmentList cuts = team->segments();
    cuts.append(cut);
    const KvoTeam stamped = kvoStampTeamModified(m_clock, team->copyWith({.segments = cuts}));
    _replaceTeamFromRemote(stamped, false, [this] { _segmentReorderMode = false; });
    _queueCutUpsert(*team, cut, static_cast<int>(cuts.size()) - 1);
    co_await _pushTeamsState();
}

QCoro::Task<> KorvantoDesktopPageState::_applyRemoteSegmentDelete(KvoJson command) {
    const std::optional<QString> teamId = kvoCommandText(command, "teamId");
    const int index = intArgument(command, "index", -1);
    if (!teamId || teamId->isEmpty() || index < 0 || _mainPlaying || _isCzPlaying) {
        co_return;
    }
    const std::optional<KvoTeam> team = _teamById(teamId);
    if (!team || index >= team->segments().size()) {
        co_return;
    }
    KvoSegmentList cuts = team->segments();
    const KvoSegment removed = cuts.takeAt(index);
    const bool fewerThanTwo = cuts.size() < 2;
    const KvoTeam stamped = kvoStampTeamModified(m_clock, team->copyWith({.segments = cuts}));
    _replaceTeamFromRemote(stamped, false, [this, fewerThanTwo] {
        if (fewerThanTwo) {
            _segmentReorderMode = false;
        }
    });
    _queuePellarEvent(
        QStringLiteral("team.cut.delete"),
        KvoJson{{"cut", removed.toJson()}, {"programId", kvoToUtf8(team->resolvedActiveProgramId())}},
        team->id());
    co_await _pushTeamsState();
}

QCoro::Task<> KorvantoDesktopPageState::_applyRemoteSegmentReorder(KvoJson command) {
    const std::optional<QString> teamId = kvoCommandText(command, "teamId");
    const int from = intArgument(command, "oldIndex", -1);
    const int to = intArgument(command, "newIndex", -1);
    if (!teamId || teamId->isEmpty() || from < 0 || to < 0 || _mainPlaying || _isCzPlaying) {
        co_return;
    }
    const std::optional<KvoTeam> team = _teamById(teamId);
    if (!team || from >= team->segments().size() || to >= team->segments().size()) {
        co_return;
    }
    const KvoSegmentList cuts = movedEntry(team->segments(), from, to);
    const KvoTeam stamped = kvoStampTeamModified(m_clock, team->copyWith({.segments = cuts}));
    _replaceTeamFromRemote(stamped, false);
    KvoJson order = KvoJson::array();
    for (const KvoSegment& cut : cuts) {
        order.push_back(kvoToUtf8(cut.syncId()));
    }
    _queuePellarEvent(QStringLiteral("team.cuts.order"),
                      KvoJson{{"order", order}, {"programId", kvoToUtf8(team->resolvedActiveProgramId())}},
                      team->id());
    co_await _pushTeamsState();
}

QCoro::Task<> KorvantoDesktopPageState::_applyRemoteExtraTrackReorder(KvoJson command) {
    const std::optional<QString> teamId = kvoCommandText(command, "teamId");
    const int from = intArgument(command, "oldIndex", -1);
    const int to = intArgument(command, "newIndex", -1);
    if (!teamId || teamId->isEmpty() || from < 0 || to < 0 || _mainPlaying || _isCzPlaying) {
        co_return;
    }
    const std::optional<KvoTeam> team = _teamById(teamId);
    if (!team || from >= team->extraTracks().size() || to >= team->extraTracks().size()) {
        co_return;
    }
    const KvoTeam stamped = kvoStampTeamModified(
        m_clock, team->copyWith({.extraTracks = movedEntry(team->extraTracks(), from, to)}));
    _replaceTeamFromRemote(stamped, false);
    co_await _pushTeamsState();
}
