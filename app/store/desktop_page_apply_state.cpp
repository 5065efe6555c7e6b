// Applying a state map (the local payload, the served state document or an import) to the page,
// and the state the host pushes to its own server.
#include "audio/kvo_host_playback.h"
#include "main/desktop_page_state.h"

#include "audio/kvo_cz_repeat.h"
#include "audio/kvo_extra_track_played_marks.h"
#include "kvo_state_apply.h"
#include "model/kvo_model_readers.h"
#include "server/kvo_host_server.h"
#include "server/kvo_read_command_int.h"
#include "sync/kvo_pellar_receipt_rules.h"
#include "util/kvo_iso_time.h"
#include "util/kvo_lenient.h"

#include "stage/kvo_brimlo_mode.h"

#include <algorithm>
#include <limits>

namespace {

// The value of a key that the pushed body holds, or nullptr.
const KvoJson* pushedValue(const KvoJson& body, const char* key) {
    const auto it = body.find(key);
    return it == body.end() ? nullptr : &*it;
}

// A missing key, a null and a blank text all read as no value, so a pushed id made of spaces
// clears the field that takes it.
std::optional<QString> pushedTextOrNull(const KvoJson* value) {
    if (!value || value->is_null()) {
        return std::nullopt;
    }
    const QString text = kvoReadText(*value).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Refills a page list from a JSON list: map entries only, in order. Other kinds leave it.
template <typename List> void refillMapList(List& target, const KvoJson& value) {
    // An empty array does empty the list; only a value of another kind keeps what the page has.
    if (!value.is_array()) {
        return;
    }
    target.clear();
    for (const KvoJson& entry : value) {
        if (entry.is_object()) {
            target.push_back(entry);
        }
    }
}

// Refills a page map from a JSON map: text keys, map values (anything else as an empty map).
void refillMapOfMaps(KvoJson& target, const KvoJson& value) {
    if (!value.is_object()) {
        return;
    }
    // Starts from an empty map, so keys that the value lacks are dropped from the target instead
    // of being merged.
    target = KvoJson::object();
    for (const auto& item : value.items()) {
        target[item.key()] = item.value().is_object() ? item.value() : KvoJson::object();
    }
}

} // namespace

// Applies the map in an order that matters: first the teams, then the selected team, then the
// volumes that depend on the selection, and last the follow-up work. Most readers get the present
// value as their fallback, so a partial map changes only part of the state. Once the page is
// unmounted nothing is applied.
void KorvantoDesktopPageState::_applyStateData(const KvoJson& map, const QString& sourceLabel,
                                               bool preservePlayback) {
    const std::optional<KvoTeamList> newTeams = kvoReadAppliedTeamList(map);
    if (!_mounted) {
        return;
    }
    const KvoMicros now = m_clock.nowMicros();

    // Without a team list in the map the present teams stay. A new list also clears the file
    // cache, which remembers misses too, so references that failed earlier are looked up again.
    if (newTeams) {
        _teams = *newTeams;
        _libraryFileCache.clear();
    }

    // Runs after the team list is in place, because the incoming id is judged against _teams. The
    // shown id, the last pushed id and the pending selection with its time go in together and come
    // back together; storing only some of them would leave the selection inconsistent.
    const KvoTeamSelectionFields selection = kvoApplyIncomingCurrentId(
        {_currentId, _hostServer->lastPushedTeamId(), _pendingTeamSelectionId, _pendingTeamSelectionAt},
        kvoReadText(kvoField(map, "currentId")), _teams, now);
    _currentId = selection.currentId;
    _hostServer->setLastPushedTeamId(selection.lastPushedTeamId);
    _pendingTeamSelectionId = selection.pendingTeamSelectionId;
    _pendingTeamSelectionAt = selection.pendingTeamSelectionAt;

    // A map may name the host only until the desktop settings are loaded. After that the name in
    // the map is ignored, and a blank name is ignored in either case.
    if (!_desktopSettingsLoaded) {
        const QString hostName = kvoReadText(kvoField(map, "hostName")).trimmed();
        if (!hostName.isEmpty()) {
            _hostServer->adoptHostName(hostName);
        }
    }
    _hostServer->setRemoteOnlineCount(
        kvoReadStateCount(kvoField(map, "remoteOnlineCount"), _hostServer->remoteOnlineCount()));

    // The selected team's own volumes win over those in the map: if the team has a main volume of
    // 70 and the map says 40, the result is 70. The map's volumes count only when no team is
    // selected.
    if (const auto team = _currentTeam()) {
        hostPlayback().state()._volMain = team->volMain();
        hostPlayback().state()._volCz = team->volCz();
    } else {
        hostPlayback().state()._volMain =
            kvoReadVolumeValue(kvoField(map, "volMain"), hostPlayback().state()._volMain);
        hostPlayback().state()._volCz =
            kvoReadVolumeValue(kvoField(map, "volCz"), hostPlayback().state()._volCz);
    }
    // The normalizer gets no fallback, so the null check is what keeps the present repeat setting
    // when the map has none.
    if (const KvoJson& czRepeat = kvoField(map, "czRepeat"); !czRepeat.is_null()) {
        hostPlayback().state()._czRepeat = kvoNormalizeCzRepeat(czRepeat);
    }
    hostPlayback().state()._volTabata =
        kvoReadVolumeValue(kvoField(map, "volTabata"), hostPlayback().state()._volTabata);
    hostPlayback().state()._volSally =
        kvoReadVolumeValue(kvoField(map, "volSally"), hostPlayback().state()._volSally);
    hostPlayback().state()._extraTrackPlayedThresholdPercent = kvoNormalizeExtraTrackPlayedThresholdPercent(
        kvoReadCommandInt(kvoField(map, "extraTrackPlayedThresholdPercent"),
                          hostPlayback().state()._extraTrackPlayedThresholdPercent));
    // The range is 1 to 20 minutes: a value read as 0 becomes 1 and one read as 45 becomes 20.
    hostPlayback().state()._extraTrackPlayedVisibleMinutes =
        std::clamp(kvoReadCommandInt(kvoField(map, "extraTrackPlayedVisibleMinutes"),
                                     hostPlayback().state()._extraTrackPlayedVisibleMinutes),
                   1, 20);
    // Follows the two settings above so that pruning works with the values just applied, and uses
    // the same time as the rest of this call.
    hostPlayback()._prunePlayedExtraTracks(now);
    // The flag decides only whether the trace is written; the playback flags stay as they are in
    // both cases.
    if (!preservePlayback) {
        // Playback is never taken from a map; the trace says what the map reported.
        hostPlayback()._traceTransport(QStringLiteral("server.poll.ignorePlaybackSnapshot"),
                                       KvoJson::object({{"reportedPlaying", kvoField(map, "isPlaying")}}));
    }

    _hostServer->setPowerDialog(kvoReadStateBool(kvoField(map, "powerDialogOpen"), _hostServer->powerDialogOpen()),
                                kvoReadText(kvoField(map, "powerDialogSource"), QStringLiteral("Remote")));

    refillMapList(_pellar->_pellarOutbox, kvoField(map, "pellarOutbox"));
    refillMapList(_pellar->_pellarDeferredEvents, kvoField(map, "pellarDeferredEvents"));
    // An array replaces all ids held so far, even when it is empty. Any other value leaves the set
    // alone.
    if (const KvoJson& seen = kvoField(map, "pellarSeenEventIds"); seen.is_array()) {
        _pellar->_pellarSeenEventIds.clear();
        // Ids only: anything that is no event id (a list or map, an over-long text) would sit in
        // memory and in every save for nothing.
        for (const KvoJson& entry : seen) {
            if (const std::optional<QString> id = kvoPellarReceivedEventId(entry)) {
                _pellar->_pellarSeenEventIds.insert(*id);
            }
        }
    }
    refillMapList(_pellar->_pellarCutConflicts, kvoField(map, "pellarCutConflicts"));
    refillMapList(_pellar->_pellarSongOffers, kvoField(map, "pellarSongOffers"));
    refillMapOfMaps(_pellar->_pellarSongDecisions, kvoField(map, "pellarSongDecisions"));
    refillMapOfMaps(_pellar->_pellarSongHashCache, kvoField(map, "pellarSongHashCache"));
    _pellar->_pellarNoticeSnoozedUntil =
        kvoMicrosFromIso(kvoReadText(kvoField(map, "pellarNoticeSnoozedUntil")));
    refillMapList(_pellar->_pellarInfoNotices, kvoField(map, "pellarInfoNotices"));
    // A null does not clear the last notice; only another map replaces it.
    if (const KvoJson& lastNotice = kvoField(map, "pellarLastNotice"); lastNotice.is_object()) {
        _pellar->_pellarLastNotice = lastNotice;
    }
    // The count comes from _teams and not from the map, so a map without teams reports the teams
    // that the page already holds.
    _teamDataStatus = kvoTeamDataStatusText(sourceLabel, _teams.size());
    _requestRebuild();

    // Decided only now, when the whole map is in place, because a save takes its snapshot from the
    // live page. The work is started without being awaited, so this method can return before it is
    // done.
    const KvoApplyFollowUps followUps = kvoApplyFollowUps(newTeams, _startupIntroShowing);
    if (followUps.warmAudio) {
        _startUnawaited(hostPlayback()._precacheCurrentTeamAudio(),
                        QStringLiteral("Audio des aktuellen Teams konnte nicht vorbereitet werden: "));
    }
    if (followUps.save) {
        _startUnawaited(_saveLocalState(), QStringLiteral("Lokales Config-Backup fehlgeschlagen: "));
    }
    if (followUps.recoverExtraTracks) {
        _startUnawaited(_recoverMissingExtraTracksFromLibrary(),
                        QStringLiteral("Zusatzlieder konnten nicht aus Dateien gelesen werden: "));
    }
    // The applied offers are checked against the applied teams and their files.
    if (newTeams && !newTeams->isEmpty()) {
        _pellar->_startPellarSongReconciliation();
    }
}

// Applies a pushed body key by key: a key that is present is applied, and a missing one leaves its
// field alone. Unlike _applyStateData this takes playback flags from the body and does not look at
// _mounted. The result tells whether the body held a team array, even an empty one.
bool KorvantoDesktopPageState::_applyPushedState(const KvoJson& body) {
    std::optional<KvoTeamList> teams;
    if (const KvoJson* list = pushedValue(body, "teams"); list && list->is_array()) {
        // Created before the entries are read, so an array without a usable entry still counts as
        // a list and empties _teams. Entries that are no map or have a blank id are skipped.
        teams.emplace();
        for (const KvoJson& element : *list) {
            if (!element.is_object()) {
                continue;
            }
            KvoTeam team = KvoTeam::fromJson(element);
            if (!team.id().trimmed().isEmpty()) {
                teams->append(std::move(team));
            }
        }
    }
    const bool hadTeams = teams.has_value();
    if (teams) {
        _teams = std::move(*teams);
    }
    if (const KvoJson* value = pushedValue(body, "currentId")) {
        // An explicit null clears the selection. Other values are taken as they read, without a
        // check that such a team exists.
        _currentId = value->is_null() ? std::nullopt : std::optional<QString>(kvoReadText(*value));
    }
    if (const KvoJson* value = pushedValue(body, "volMain")) {
        hostPlayback().state()._volMain = kvoReadVolumeValue(*value, hostPlayback().state()._volMain);
    }
    if (const KvoJson* value = pushedValue(body, "volCz")) {
        hostPlayback().state()._volCz = kvoReadVolumeValue(*value, hostPlayback().state()._volCz);
    }
    if (const KvoJson* value = pushedValue(body, "volTabata")) {
        hostPlayback().state()._volTabata = kvoReadVolumeValue(*value, hostPlayback().state()._volTabata);
    }
    if (const KvoJson* value = pushedValue(body, "volSally")) {
        hostPlayback().state()._volSally = kvoReadVolumeValue(*value, hostPlayback().state()._volSally);
    }
    if (const KvoJson* value = pushedValue(body, "czRepeat")) {
        hostPlayback().state()._czRepeat = kvoNormalizeCzRepeat(*value);
    }
    if (const KvoJson* value = pushedValue(body, "competitionMode")) {
        // Only a JSON true switches this on; the text "true" or the number 1 switches it off.
        _brimlo->_competitionMode = value->is_boolean() && value->get<bool>();
    }
    if (const KvoJson* value = pushedValue(body, "competitionCueActive")) {
        _brimlo->_competitionCueActive = value->is_boolean() && value->get<bool>();
    }
    const auto isTrue = [](const KvoJson* value) {
        return value && value->is_boolean() && value->get<bool>();
    };
    // The key mainPlaying decides whenever it is present. Without it isPlaying stands in, but only
    // for a body that names no active extra track: isPlaying true together with an
    // activeExtraTrackId of "x7" gives false, since the sound then belongs to that track.
    if (const KvoJson* value = pushedValue(body, "mainPlaying")) {
        hostPlayback()._traceTransport(QStringLiteral("server.push.applyPlayback"),
                                       KvoJson::object({{"reportedPlaying", *value}}));
        hostPlayback().state()._mainPlaying = isTrue(value);
    } else if (const KvoJson* playing = pushedValue(body, "isPlaying")) {
        hostPlayback().state()._mainPlaying =
            isTrue(playing) && !pushedTextOrNull(pushedValue(body, "activeExtraTrackId"));
    }
    if (const KvoJson* value = pushedValue(body, "extraTrackPlaying")) {
        hostPlayback().state()._extraTrackPlaying = isTrue(value);
    }
    if (const KvoJson* value = pushedValue(body, "isCzPlaying")) {
        hostPlayback().state()._isCzPlaying = isTrue(value);
    }
    if (const KvoJson* value = pushedValue(body, "specialPlaying")) {
        hostPlayback().state()._specialPlaying = isTrue(value);
    }
    if (const KvoJson* value = pushedValue(body, "activeOverlay")) {
        // A null or blank text closes the overlay, while a body without the key leaves it as it
        // is.
        hostPlayback().state()._activeOverlay = pushedTextOrNull(value);
    }
    if (const KvoJson* value = pushedValue(body, "activeExtraTrackId")) {
        hostPlayback().state()._activeExtraTrackId = pushedTextOrNull(value);
    }
    if (const KvoJson* value = pushedValue(body, "activeSegment")) {
        // The sign is tested before rounding, so -0.4 gives no cut instead of rounding to cut 0. A
        // null or a text also gives no cut, which clears the active one.
        const std::optional<std::int64_t> index = value->is_number() && value->get<double>() >= 0
                                                      ? kvoRoundHalfAwayFromZero(value->get<double>())
                                                      : std::nullopt;
        // The rounded index has 64 bits. One beyond the range of int is dropped here, because the
        // cast would otherwise turn it into some unrelated index.
        hostPlayback().state()._activeCutIndex = index && *index <= std::numeric_limits<int>::max()
                                                     ? std::optional<int>(static_cast<int>(*index))
                                                     : std::nullopt;
    }
    if (const KvoJson* value = pushedValue(body, "extraTrackFadeOutSeconds")) {
        // The fade stays within 1 to 10 seconds: a value read as 0 becomes 1 and one read as 30
        // becomes 10.
        hostPlayback().state()._extraTrackFadeOutSeconds =
            std::clamp(kvoReadCommandInt(*value, hostPlayback().state()._extraTrackFadeOutSeconds), 1, 10);
    }
    if (const KvoJson* value = pushedValue(body, "extraTrackPlayedThresholdPercent")) {
        hostPlayback().state()._extraTrackPlayedThresholdPercent =
            kvoNormalizeExtraTrackPlayedThresholdPercent(
                kvoReadCommandInt(*value, hostPlayback().state()._extraTrackPlayedThresholdPercent));
    }
    if (const KvoJson* value = pushedValue(body, "extraTrackPlayedVisibleMinutes")) {
        hostPlayback().state()._extraTrackPlayedVisibleMinutes = std::clamp(
            kvoReadCommandInt(*value, hostPlayback().state()._extraTrackPlayedVisibleMinutes), 1, 20);
        // Pruning runs only when the visible time was pushed, and after the new value is stored so
        // that it applies at once.
        hostPlayback()._prunePlayedExtraTracks(m_clock.nowMicros());
    }
    return hadTeams;
}
