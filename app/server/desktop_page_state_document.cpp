// The state document served to remotes and peers, and the state the host pushes to itself.
#include "kvo_read_command_int.h"
#include "kvo_remote_apk.h"
#include "kvo_state_document.h"
#include "main/desktop_page_state.h"
#include "stage/kvo_brimlo_mode.h"

#include "audio/kvo_cz_repeat.h"
#include "audio/kvo_extra_track_played_marks.h"
#include "model/kvo_model_readers.h"
#include "util/kvo_lenient.h"

#include <algorithm>
#include <limits>

namespace {

// The value of a key that the body holds, or nullptr.
const KvoJson* present(const KvoJson& body, const char* key) {
    // Tells a missing key from one that holds JSON null: missing gives nullptr, null gives a
    // pointer to the null value. The push below relies on this, as a missing key keeps a field
    // while null can clear it.
    const auto it = body.find(key);
    return it == body.end() ? nullptr : &*it;
}

// Missing, null and blank all become no value, and other text loses its outer spaces: "  a " gives
// "a".
std::optional<QString> trimmedTextOrNull(const KvoJson* value) {
    if (!value || value->is_null()) {
        return std::nullopt;
    }
    const QString text = kvoReadText(*value).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

QStringList KorvantoDesktopPageState::_loadPellarSelectedTeamIds() const {
    return _pellar->_loadPellarSelectedTeamIds();
}

// Comes from the same cache entry as the team JSON and the team text, so the fingerprint matches
// the teams sent with it.
QString KorvantoDesktopPageState::_localTeamsFingerprint() {
    return _teamsDocumentCache.entryFor(_teams).fingerprint;
}

// Gathers the page's fields for both document builders below. The team fingerprint is left for
// them to fill in. The call also changes the page: it prunes played marks and syncs the online
// count, which may request a rebuild.
KvoStateDocumentInput KorvantoDesktopPageState::_nativeStateDocumentInput(const QString& cid,
                                                                          bool includePellarDetails,
                                                                          KvoJson pellarSongs) {
    // Whether a played extra track gets its mark is decided by the playback engine's
    // _markExtraTrackPlayedIfNeeded, which joins here with the players.
    _prunePlayedExtraTracks();
    // Must come before the online count is copied below, or the document would carry the old
    // number.
    _syncNativeRemoteCount();
    KvoStateDocumentInput in;
    in.pellarSelectedTeamIds = _loadPellarSelectedTeamIds();
    in.cid = cid;
    in.masterRemoteId = _masterRemoteId;
    const KvoMicros now = m_clock.nowMicros();
    in.remoteApk = _stateDocumentApk.get(now, [this] {
        const std::optional<QString> apk = _nativeRemoteApkFile();
        return apk ? std::optional(kvoRemoteApkFacts(*apk)) : std::nullopt;
    });
    in.address = _stateDocumentAddress.get(now, [this] { return _detectLocalIpAddress(); });
    in.port = _serverPortNumber();
    // The teams are written from the kept team text; the payload holds an empty list in their place.
    in.payload = _localStatePayloadWithTeams(KvoTeamList());
    in.serverTs = _serverTs;
    in.teamsTs = _teamsTs;
    in.nowSeconds = m_clock.nowSeconds();
    in.mainPlaying = _mainPlaying;
    in.extraTrackPlaying = _extraTrackPlaying;
    in.czPlaying = _isCzPlaying;
    in.specialPlaying = _specialPlaying;
    in.activeOverlay = _activeOverlay;
    in.mainPosition = _mainPosition;
    in.mainDuration = _mainDuration;
    in.cutCaptureStart = _cutCaptureStart;
    in.extraTrackPosition = _extraTrackPosition;
    in.extraTrackDuration = _extraTrackDuration;
    in.czPosition = _czPosition;
    in.czDuration = _czDuration;
    in.competitionMode = _brimlo->_competitionMode;
    in.competitionCueActive = _brimlo->_competitionCueActive;
    in.activeCutIndex = _activeCutIndex;
    in.activeExtraTrackId = _activeExtraTrackId;
    in.extraTrackFadeOutSeconds = _extraTrackFadeOutSeconds;
    for (const auto& entry : _playedExtraTracks.entries()) {
        in.playedExtraTrackIds.append(entry.first);
    }
    in.remoteOnlineCount = _remoteOnlineCount;
    in.remotes = _nativeRemoteSnapshot();
    in.remoteDeckSplitMode = _remoteDeckSplitMode;
    in.powerDialogOpen = _powerDialogOpen;
    in.powerDialogSource = _powerDialogSource;
    // Without the details the songs passed in are ignored.
    if (includePellarDetails) {
        in.pellarSongs = std::move(pellarSongs);
    }
    return in;
}

// The document as a JSON tree, for callers that go on working with it. The real team list replaces
// the empty one from the payload after the build.
KvoJson KorvantoDesktopPageState::_nativeStatePayload(const QString& cid, bool includePellarDetails) {
    KvoStateDocumentInput in = _nativeStateDocumentInput(cid, includePellarDetails);
    in.teamsFingerprint = _localTeamsFingerprint();
    KvoJson document = kvoBuildStateDocument(std::move(in));
    document["teams"] = _teamsDocumentCache.entryFor(_teams).json;
    return document;
}

// The document as text. The cached texts of the teams and their fingerprint are handed to the
// writer, so the team list never enters the JSON tree here.
QByteArray KorvantoDesktopPageState::_nativeStateDocumentText(const QString& cid, bool includePellarDetails,
                                                              bool withCommands, KvoJson pellarSongs) {
    KvoStateDocumentInput in = _nativeStateDocumentInput(cid, includePellarDetails, std::move(pellarSongs));
    // Both team values are stand-ins here; their written texts take their places.
    in.teamsFingerprint = QString();
    KvoJson document = kvoBuildStateDocument(std::move(in));
    // The list is always empty; the flag only decides whether the key exists.
    if (withCommands) {
        document["commands"] = KvoJson::array();
    }
    const KvoTeamsDocumentCache::Entry& teams = _teamsDocumentCache.entryFor(_teams);
    return kvoStateDocumentText(document,
                                {{"teams", teams.text}, {"teamsFingerprint", teams.fingerprintText}});
}

// A partial update: a field changes only when its key is present. All fields are set before the
// rebuild request, the change mark and the save. The body is taken by value because a coroutine
// may outlive its caller's object.
QCoro::Task<> KorvantoDesktopPageState::_applyNativePushState(KvoJson body) {
    if (!_mounted || !body.is_object()) {
        co_return;
    }
    // No value means that the body brought no team list and the present teams stay. An empty list
    // does replace them, so "teams": [] removes every team.
    std::optional<KvoTeamList> teams;
    if (const KvoJson* list = present(body, "teams"); list && list->is_array()) {
        teams.emplace();
        for (const KvoJson& element : *list) {
            if (!element.is_object()) {
                // Entries that are no objects, and below those with a blank id, are skipped one by
                // one; the rest of the list still counts.
                continue;
            }
            KvoTeam team = KvoTeam::fromJson(element);
            if (!team.id().trimmed().isEmpty()) {
                teams->append(std::move(team));
            }
        }
    }
    if (teams) {
        _teams = std::move(*teams);
    }
    if (const KvoJson* value = present(body, "currentId")) {
        // Null clears the selection. Text is taken untrimmed, so an empty text stays a value here,
        // unlike with the overlay and the extra track id below.
        _currentId = value->is_null() ? std::nullopt : std::optional<QString>(kvoReadText(*value));
    }
    if (const KvoJson* value = present(body, "volMain")) {
        _volMain = kvoReadVolumeValue(*value, _volMain);
    }
    if (const KvoJson* value = present(body, "volCz")) {
        _volCz = kvoReadVolumeValue(*value, _volCz);
    }
    if (const KvoJson* value = present(body, "volTabata")) {
        _volTabata = kvoReadVolumeValue(*value, _volTabata);
    }
    if (const KvoJson* value = present(body, "volSally")) {
        _volSally = kvoReadVolumeValue(*value, _volSally);
    }
    if (const KvoJson* value = present(body, "czRepeat")) {
        _czRepeat = kvoNormalizeCzRepeat(*value);
    }
    if (const KvoJson* value = present(body, "competitionMode")) {
        // Only a real JSON true switches this on; 1, "true" and null switch it off. The cue below
        // and the playing flags follow the same rule.
        _brimlo->_competitionMode = value->is_boolean() && value->get<bool>();
    }
    if (const KvoJson* value = present(body, "competitionCueActive")) {
        _brimlo->_competitionCueActive = value->is_boolean() && value->get<bool>();
    }
    const auto isTrue = [](const KvoJson* value) {
        return value && value->is_boolean() && value->get<bool>();
    };
    // "mainPlaying" wins when both keys are there; "isPlaying" is read only in its absence.
    if (const KvoJson* value = present(body, "mainPlaying")) {
        _traceTransport(QStringLiteral("server.push.applyPlayback"),
                        KvoJson::object({{"reportedPlaying", *value}}));
        _mainPlaying = isTrue(value);
    } else if (const KvoJson* playing = present(body, "isPlaying")) {
        // "isPlaying" does not say which player runs, so it counts for the main one only when the
        // body names no active extra track. True together with "activeExtraTrackId": "x7" gives
        // false, while true with a blank id gives true.
        _mainPlaying = isTrue(playing) && !trimmedTextOrNull(present(body, "activeExtraTrackId"));
    }
    if (const KvoJson* value = present(body, "extraTrackPlaying")) {
        _extraTrackPlaying = isTrue(value);
    }
    if (const KvoJson* value = present(body, "isCzPlaying")) {
        _isCzPlaying = isTrue(value);
    }
    if (const KvoJson* value = present(body, "specialPlaying")) {
        _specialPlaying = isTrue(value);
    }
    if (const KvoJson* value = present(body, "activeOverlay")) {
        _activeOverlay = trimmedTextOrNull(value);
    }
    if (const KvoJson* value = present(body, "activeExtraTrackId")) {
        _activeExtraTrackId = trimmedTextOrNull(value);
    }
    if (const KvoJson* value = present(body, "activeSegment")) {
        // A negative number, a text or null clears the index: -1 and "2" both end as no active
        // cut.
        const std::optional<std::int64_t> index = value->is_number() && value->get<double>() >= 0
                                                      ? kvoRoundHalfAwayFromZero(value->get<double>())
                                                      : std::nullopt;
        // The limit is tested before the cast, which would otherwise turn a large number into a
        // wrong index. 5000000000 lies above the int maximum of 2147483647 and so gives no value.
        _activeCutIndex = index && *index <= std::numeric_limits<int>::max()
                              ? std::optional<int>(static_cast<int>(*index))
                              : std::nullopt;
    }
    if (const KvoJson* value = present(body, "extraTrackFadeOutSeconds")) {
        // Held within 1 to 10 seconds: a read value of 0 becomes 1, and 25 becomes 10.
        _extraTrackFadeOutSeconds = std::clamp(kvoReadCommandInt(*value, _extraTrackFadeOutSeconds), 1, 10);
    }
    if (const KvoJson* value = present(body, "extraTrackPlayedThresholdPercent")) {
        _extraTrackPlayedThresholdPercent = kvoNormalizeExtraTrackPlayedThresholdPercent(
            kvoReadCommandInt(*value, _extraTrackPlayedThresholdPercent));
    }
    if (const KvoJson* value = present(body, "extraTrackPlayedVisibleMinutes")) {
        _extraTrackPlayedVisibleMinutes =
            std::clamp(kvoReadCommandInt(*value, _extraTrackPlayedVisibleMinutes), 1, 20);
        // Runs after the assignment so that the pruning goes by the new minutes.
        _prunePlayedExtraTracks(m_clock.nowMicros());
    }
    _requestRebuild();
    // The list was moved out of teams above, but the optional still has its value, so this tells
    // whether the teams were replaced.
    _markNativeStateChanged(teams.has_value());
    // The save comes last and nothing touches the page after it, so no check for a destroyed page
    // is needed.
    co_await _saveLocalState();
}
