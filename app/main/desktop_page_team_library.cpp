// The page's side of the team library: the host the library sees, and the forwards of the page's
// operations to it.
#include "audio/kvo_host_playback.h"
#include "control_center/kvo_season_archiver.h"
#include "cut_studio/kvo_cut_capture.h"
#include "cut_studio/kvo_cut_list.h"
#include "store/kvo_team_library.h"
#include "main/desktop_page_state.h"
#include "server/kvo_host_server.h"
#include "stage/kvo_brimlo_mode.h"
#include "sync/kvo_pellar_sync.h"

#include "audio/kvo_cz_repeat.h"
#include "audio/kvo_extra_track_played_marks.h"
#include "audio/kvo_host_playback_state.h"
#include "store/kvo_preferences.h"
#include "store/kvo_state_apply.h"
#include "model/kvo_model_readers.h"
#include "server/kvo_read_command_int.h"
#include "sync/kvo_pellar_receipt_rules.h"
#include "util/kvo_iso_time.h"
#include "util/kvo_lenient.h"

#include <algorithm>
#include <limits>

#include <QPointer>

namespace {

using Page = KorvantoDesktopPageState;

// The value of a key that the pushed body holds, or nullptr.
const KvoJson* pushedValue(const KvoJson& body, const char* key) {
    // A key that is present with a null value still yields a pointer; only an absent key yields
    // nullptr. Callers rely on that difference: absent means "leave the field alone", null means
    // "the sender cleared it". The pointer looks into the body, so it must not outlive it.
    const auto it = body.find(key);
    return it == body.end() ? nullptr : &*it;
}

// An absent key, a JSON null and blank text all end as no value, and other text is trimmed: " t4 "
// gives "t4", while "   " gives none.
std::optional<QString> pushedTextOrNull(const KvoJson* value) {
    if (!value || value->is_null()) {
        return std::nullopt;
    }
    const QString text = kvoReadText(*value).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Refills a page list from a JSON list: map entries only, in order. Other kinds leave it.
template <typename List> void refillMapList(List& target, const KvoJson& value) {
    // Checked before the clear, so a value of the wrong kind cannot wipe the list. An empty array
    // is valid and does empty it.
    if (!value.is_array()) {
        return;
    }
    target.clear();
    for (const KvoJson& entry : value) {
        // Skipped entries leave no gap: [{"a":1}, 5, {"b":2}] refills the list with two entries.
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
    // The map is replaced, not merged: keys that the new value lacks are gone afterwards.
    target = KvoJson::object();
    for (const auto& item : value.items()) {
        // A key whose value is no map is kept rather than dropped: {"x":{"k":1},"y":3} becomes
        // {"x":{"k":1},"y":{}}.
        target[item.key()] = item.value().is_object() ? item.value() : KvoJson::object();
    }
}

// The page's keys of a state map: the host name (until the settings are loaded), the remotes'
// count, the volumes, the extra tracks' settings, the power dialog and Pellar's state.
void applyPageStateKeys(Page& page, const KvoJson& map, std::int64_t now, bool preservePlayback) {
    // A reference to the live playback state: every assignment below takes effect at once, and the
    // current values double as fallbacks for what the map does not supply.
    KvoHostPlaybackState& playback = page.hostPlayback().state();
    // Once the settings are loaded, the name in the map no longer counts. Before that, a blank
    // name is ignored so that it cannot replace the one in use.
    if (!page._desktopSettingsLoaded) {
        const QString hostName = kvoReadText(kvoField(map, "hostName")).trimmed();
        if (!hostName.isEmpty()) {
            page._hostServer->adoptHostName(hostName);
        }
    }
    page._hostServer->setRemoteOnlineCount(
        kvoReadStateCount(kvoField(map, "remoteOnlineCount"), page._hostServer->remoteOnlineCount()));

    // A selected team's own volumes win over the map's volMain and volCz, which count only when no
    // team is selected. The library's selection therefore has to be settled before this function
    // runs, or the volumes of the wrong team are taken.
    if (const auto team = page.teamLibrary().currentTeam()) {
        playback._volMain = team->volMain();
        playback._volCz = team->volCz();
    } else {
        playback._volMain = kvoReadVolumeValue(kvoField(map, "volMain"), playback._volMain);
        playback._volCz = kvoReadVolumeValue(kvoField(map, "volCz"), playback._volCz);
    }
    // A null value keeps the present repeat setting; anything else goes through the normalizer, so
    // raw input never lands in the state.
    if (const KvoJson& czRepeat = kvoField(map, "czRepeat"); !czRepeat.is_null()) {
        playback._czRepeat = kvoNormalizeCzRepeat(czRepeat);
    }
    playback._volTabata = kvoReadVolumeValue(kvoField(map, "volTabata"), playback._volTabata);
    playback._volSally = kvoReadVolumeValue(kvoField(map, "volSally"), playback._volSally);
    playback._extraTrackPlayedThresholdPercent =
        kvoNormalizeExtraTrackPlayedThresholdPercent(kvoReadCommandInt(
            kvoField(map, "extraTrackPlayedThresholdPercent"), playback._extraTrackPlayedThresholdPercent));
    // The clamp covers the fallback as well as the map's value: 45 becomes 20 and 0 becomes 1.
    playback._extraTrackPlayedVisibleMinutes =
        std::clamp(kvoReadCommandInt(kvoField(map, "extraTrackPlayedVisibleMinutes"),
                                     playback._extraTrackPlayedVisibleMinutes),
                   1, 20);
    // Has to follow the assignments above, so that the prune sees the new settings and not the
    // previous ones.
    page.hostPlayback()._prunePlayedExtraTracks(now);
    // The flag decides only whether this trace is written. Neither value of it makes this function
    // touch the playing flags.
    if (!preservePlayback) {
        // Playback is never taken from a map; the trace says what the map reported.
        page.hostPlayback()._traceTransport(
            QStringLiteral("server.poll.ignorePlaybackSnapshot"),
            KvoJson::object({{"reportedPlaying", kvoField(map, "isPlaying")}}));
    }

    // The two fallbacks differ: the open flag falls back to its current value, the source to the
    // fixed text "Remote" and not to the source set before.
    page._hostServer->setPowerDialog(
        kvoReadStateBool(kvoField(map, "powerDialogOpen"), page._hostServer->powerDialogOpen()),
        kvoReadText(kvoField(map, "powerDialogSource"), QStringLiteral("Remote")));

    // The Pellar fields from here on are the ones libraryFillStateFields hands out for the local
    // state. A field added on one side needs its counterpart on the other, or it is lost between a
    // save and the next load.
    refillMapList(page._pellar->_pellarOutbox, kvoField(map, "pellarOutbox"));
    refillMapList(page._pellar->_pellarDeferredEvents, kvoField(map, "pellarDeferredEvents"));
    // Without an array the known ids stay; an empty array forgets them all.
    if (const KvoJson& seen = kvoField(map, "pellarSeenEventIds"); seen.is_array()) {
        page._pellar->_pellarSeenEventIds.clear();
        // Ids only: anything that is no event id (a list or map, an over-long text) would sit in
        // memory and in every save for nothing.
        for (const KvoJson& entry : seen) {
            if (const std::optional<QString> id = kvoPellarReceivedEventId(entry)) {
                page._pellar->_pellarSeenEventIds.insert(*id);
            }
        }
    }
    refillMapList(page._pellar->_pellarCutConflicts, kvoField(map, "pellarCutConflicts"));
    refillMapList(page._pellar->_pellarSongOffers, kvoField(map, "pellarSongOffers"));
    // These two are maps keyed by text, so they take the map refill: an entry with an unusable
    // value stays as an empty map instead of vanishing.
    refillMapOfMaps(page._pellar->_pellarSongDecisions, kvoField(map, "pellarSongDecisions"));
    refillMapOfMaps(page._pellar->_pellarSongHashCache, kvoField(map, "pellarSongHashCache"));
    // Assigned without a check for the key, unlike the lists around it: each applied map decides
    // the snooze time anew.
    page._pellar->_pellarNoticeSnoozedUntil =
        kvoMicrosFromIso(kvoReadText(kvoField(map, "pellarNoticeSnoozedUntil")));
    refillMapList(page._pellar->_pellarInfoNotices, kvoField(map, "pellarInfoNotices"));
    // Only a map replaces the last notice; a null in the state does not clear it.
    if (const KvoJson& lastNotice = kvoField(map, "pellarLastNotice"); lastNotice.is_object()) {
        page._pellar->_pellarLastNotice = lastNotice;
    }
}

// The page's keys of a pushed state, each read leniently.
void applyPushedPageKeys(Page& page, const KvoJson& body) {
    // Each field changes only when its key was pushed, so a partial body is fine. In contrast to
    // applyPageStateKeys, the volumes are taken even while a team is selected, and the playing
    // flags are adopted too.
    KvoHostPlaybackState& playback = page.hostPlayback().state();
    if (const KvoJson* value = pushedValue(body, "volMain")) {
        playback._volMain = kvoReadVolumeValue(*value, playback._volMain);
    }
    if (const KvoJson* value = pushedValue(body, "volCz")) {
        playback._volCz = kvoReadVolumeValue(*value, playback._volCz);
    }
    if (const KvoJson* value = pushedValue(body, "volTabata")) {
        playback._volTabata = kvoReadVolumeValue(*value, playback._volTabata);
    }
    if (const KvoJson* value = pushedValue(body, "volSally")) {
        playback._volSally = kvoReadVolumeValue(*value, playback._volSally);
    }
    // A pushed null reaches the normalizer here, whereas the state map's null is passed over.
    if (const KvoJson* value = pushedValue(body, "czRepeat")) {
        playback._czRepeat = kvoNormalizeCzRepeat(*value);
    }
    // Only a JSON true switches the mode on. A present key with anything else, such as 1 or
    // "true", switches it off; an absent key leaves it.
    if (const KvoJson* value = pushedValue(body, "competitionMode")) {
        page._brimlo->_competitionMode = value->is_boolean() && value->get<bool>();
    }
    if (const KvoJson* value = pushedValue(body, "competitionCueActive")) {
        page._brimlo->_competitionCueActive = value->is_boolean() && value->get<bool>();
    }
    // The same strict reading for the playing flags below; a null pointer counts as false.
    const auto isTrue = [](const KvoJson* value) {
        return value && value->is_boolean() && value->get<bool>();
    };
    // mainPlaying is the precise key and wins. isPlaying is looked at only when mainPlaying is
    // absent, so a body that carries both never mixes them.
    if (const KvoJson* value = pushedValue(body, "mainPlaying")) {
        page.hostPlayback()._traceTransport(QStringLiteral("server.push.applyPlayback"),
                                            KvoJson::object({{"reportedPlaying", *value}}));
        playback._mainPlaying = isTrue(value);
    } else if (const KvoJson* playing = pushedValue(body, "isPlaying")) {
        // isPlaying does not say which player runs, so an active extra track rules the main track
        // out: isPlaying true with activeExtraTrackId "x7" gives false, and with a null or blank
        // id gives true.
        playback._mainPlaying = isTrue(playing) && !pushedTextOrNull(pushedValue(body, "activeExtraTrackId"));
    }
    if (const KvoJson* value = pushedValue(body, "extraTrackPlaying")) {
        playback._extraTrackPlaying = isTrue(value);
    }
    if (const KvoJson* value = pushedValue(body, "isCzPlaying")) {
        playback._isCzPlaying = isTrue(value);
    }
    if (const KvoJson* value = pushedValue(body, "specialPlaying")) {
        playback._specialPlaying = isTrue(value);
    }
    // Null or blank text closes the overlay in the state; only an absent key keeps the current
    // one. The extra track's id below follows the same rule.
    if (const KvoJson* value = pushedValue(body, "activeOverlay")) {
        playback._activeOverlay = pushedTextOrNull(value);
    }
    if (const KvoJson* value = pushedValue(body, "activeExtraTrackId")) {
        playback._activeExtraTrackId = pushedTextOrNull(value);
    }
    if (const KvoJson* value = pushedValue(body, "activeSegment")) {
        // Negative numbers and non-numbers mean that no cut is active. Fractions are rounded: 2.5
        // becomes 3, while -1 gives none.
        const std::optional<std::int64_t> index = value->is_number() && value->get<double>() >= 0
                                                      ? kvoRoundHalfAwayFromZero(value->get<double>())
                                                      : std::nullopt;
        // The range is checked before the narrowing cast, so an index such as 3000000000 clears
        // the active cut instead of turning into an unrelated int.
        playback._activeCutIndex = index && *index <= std::numeric_limits<int>::max()
                                       ? std::optional<int>(static_cast<int>(*index))
                                       : std::nullopt;
    }
    // The extra tracks' settings are kept in the preferences as well (the fade length only
    // there): a pushed value is kept like one set on the host.
    KvoPreferences& preferences = page.preferences();
    if (const KvoJson* value = pushedValue(body, "extraTrackFadeOutSeconds")) {
        // Clamped before it is stored, so the state and the preferences hold the same value: a
        // pushed 25 is kept as 10 in both.
        playback._extraTrackFadeOutSeconds =
            std::clamp(kvoReadCommandInt(*value, playback._extraTrackFadeOutSeconds), 1, 10);
        preferences.setInt(kvoExtraTrackFadeOutSecondsKey, playback._extraTrackFadeOutSeconds);
    }
    if (const KvoJson* value = pushedValue(body, "extraTrackPlayedThresholdPercent")) {
        playback._extraTrackPlayedThresholdPercent = kvoNormalizeExtraTrackPlayedThresholdPercent(
            kvoReadCommandInt(*value, playback._extraTrackPlayedThresholdPercent));
        preferences.setInt(kvoExtraTrackPlayedThresholdPercentKey, playback._extraTrackPlayedThresholdPercent);
    }
    if (const KvoJson* value = pushedValue(body, "extraTrackPlayedVisibleMinutes")) {
        playback._extraTrackPlayedVisibleMinutes =
            std::clamp(kvoReadCommandInt(*value, playback._extraTrackPlayedVisibleMinutes), 1, 20);
        preferences.setInt(kvoExtraTrackPlayedVisibleMinutesKey, playback._extraTrackPlayedVisibleMinutes);
        // No time is passed in with a push, so the page's clock supplies it. The prune runs after
        // the new minutes are in the state.
        page.hostPlayback()._prunePlayedExtraTracks(page.clock().nowMicros());
    }
}

// Adapter that lets the library reach the page without knowing it; nearly every method forwards to
// the page or one of its subsystems. The library is made before the host server, Pellar, Brimlo,
// the cut classes and the archiver, so their pointers are looked up at each call and must not be
// needed while the library is being constructed.
class KvoTeamLibraryPageHost final : public KvoTeamLibraryHost {
public:
    explicit KvoTeamLibraryPageHost(Page& page) : m_page(page) {}

    bool libraryMounted() const override { return m_page._mounted; }
    // Safe to request at any time before set-up or after disposal, because the page emits
    // stateChanged() only while it is mounted.
    void libraryRebuild() override { m_page._requestRebuild(); }
    void libraryAppendLog(const QString& text) override { m_page._appendLog(text); }
    void libraryMarkInteraction() override { m_page._markHostInteraction(); }
    void libraryStartUnawaited(QCoro::Task<> task, const QString& failurePrefix) override {
        m_page._startUnawaited(std::move(task), failurePrefix);
    }
    void libraryTrace(const QString& event) override { m_page.hostPlayback()._traceTransport(event); }

    bool libraryTeamEditRefusedByPlayback() const override {
        return m_page.hostPlayback()._teamEditRefusedByPlayback();
    }
    KvoTeamDialogs* libraryTeamDialogs() const override { return m_page.teamDialogs(); }
    // A new team list goes through the cut list rather than straight back into the library, so the
    // cut list takes part in every replacement made by this route.
    void libraryReplaceTeamList(KvoTeamList teams) override {
        m_page._cutList->_replaceTeamList(std::move(teams));
    }
    void libraryMainTrackChanged() override {
        m_page.hostPlayback()._clearMainTrackMemory();
        m_page.hostPlayback()._forgetLoadedMainTrack();
    }
    void libraryMarkTeamsChanged() override {
        // As long as no HTTP server exists, a change of the teams is not marked at all.
        if (m_page._hostServer->httpServer()) {
            m_page.hostServer()._markNativeStateChanged(true);
        }
    }
    int librarySeasonArchiveCount(const QString& teamId) const override {
        return static_cast<int>(m_page._seasonArchiver->_seasonArchivesForTeam(teamId).size());
    }
    QString libraryHostUrl() const override { return m_page._hostServer->hostUrl(); }
    // Returns the archiver's task as it is. Nothing here runs after a suspension, so no guard
    // against a deleted page is needed, unlike in libraryReopenSpecialMode.
    QCoro::Task<> libraryStartNewSeason(KvoTeam team) override {
        return m_page._seasonArchiver->_startNewSeason(std::move(team));
    }
    QCoro::Task<> libraryShowSeasonHistory(KvoTeam team) override {
        return m_page._seasonArchiver->_showSeasonHistory(std::move(team));
    }

    std::optional<QString> libraryRuntimeDir() const override { return m_page._runtimeDir; }
    KvoFilePicker* libraryFilePicker() const override { return m_page.filePicker(); }
    // The kind is taken by value because the coroutine still needs it after its first suspension,
    // when a caller's string could be gone.
    QCoro::Task<> libraryReopenSpecialMode(QString kind) override {
        Page& page = m_page;
        // Acts only when exactly this kind is open; with no overlay or another one, nothing is
        // closed or opened.
        if (page.hostPlayback().state()._activeOverlay != kind) {
            co_return;
        }
        // The page can be deleted while the close is awaited, and this host goes with it. The
        // guard and the local page reference live in the coroutine's frame, so the check after the
        // wait does not touch the host's members.
        QPointer<Page> self(&page);
        co_await page.hostPlayback()._closeHostSpecialMode();
        if (!self) {
            co_return;
        }
        co_await page.hostPlayback()._openHostSpecialMode(kind);
    }

    // Copies the page's share of the local state into the library's record. The playing flags and
    // positions are left out, as is the fade length, which is kept in the preferences alone.
    void libraryFillStateFields(KvoLocalStateFields& fields) const override {
        const KvoHostPlaybackState& playback = m_page.hostPlayback().state();
        fields.volMain = playback._volMain;
        fields.volCz = playback._volCz;
        fields.czRepeat = playback._czRepeat;
        fields.volTabata = playback._volTabata;
        fields.volSally = playback._volSally;
        fields.hostName = m_page._hostServer->hostName();
        fields.extraTrackPlayedThresholdPercent = playback._extraTrackPlayedThresholdPercent;
        fields.extraTrackPlayedVisibleMinutes = playback._extraTrackPlayedVisibleMinutes;
        const KvoPellarSync& pellar = *m_page._pellar;
        fields.pellarServerId = pellar._pellarServerId;
        fields.pellarOutbox = pellar._pellarOutbox;
        fields.pellarDeferredEvents = pellar._pellarDeferredEvents;
        fields.pellarSeenEventIds = pellar._pellarSeenEventIds.values();
        fields.pellarCutConflicts = pellar._pellarCutConflicts;
        fields.pellarSongOffers = pellar._pellarSongOffers;
        fields.pellarSongDecisions = pellar._pellarSongDecisions;
        fields.pellarSongHashCache = pellar._pellarSongHashCache;
        fields.pellarNoticeSnoozedUntil = pellar._pellarNoticeSnoozedUntil;
        fields.pellarInfoNotices = pellar._pellarInfoNotices;
        fields.pellarLastNotice = pellar._pellarLastNotice;
    }

    // A playing extra track does not block a change of team. With only _extraTrackPlaying set,
    // this returns false while libraryProgramSelectionBlocked returns true. A running cut capture
    // blocks both.
    bool libraryTeamSelectionBlocked() const override {
        const KvoHostPlaybackState& playback = m_page.hostPlayback().state();
        return playback._mainPlaying || playback._isCzPlaying || playback._specialPlaying ||
               m_page._cutCapture->captureStart().has_value();
    }
    bool libraryProgramSelectionBlocked() const override {
        const KvoHostPlaybackState& playback = m_page.hostPlayback().state();
        return playback._mainPlaying || playback._extraTrackPlaying || playback._isCzPlaying ||
               playback._specialPlaying || m_page._cutCapture->captureStart().has_value();
    }
    // Brings the playback volumes in line with the chosen team, the same precedence that
    // applyPageStateKeys gives the current team.
    void libraryTeamSelected(const KvoTeam& team) override {
        KvoHostPlaybackState& playback = m_page.hostPlayback().state();
        m_page._brimlo->_markSelectionPreparing();
        playback._volMain = team.volMain();
        playback._volCz = team.volCz();
    }
    // Clears what described the former main program, including its duration and loaded path, so
    // the state no longer claims that its file is loaded. The count track's position is untouched;
    // compare libraryResetPlaybackForSelection.
    void libraryMainProgramSwitched() override {
        KvoHostPlaybackState& playback = m_page.hostPlayback().state();
        playback._mainPosition = 0;
        playback._mainDuration = 0;
        playback._activeCutIndex.reset();
        playback._activeCutStart.reset();
        playback._activeCutEnd.reset();
        playback._loadedMainPath.reset();
        playback._mainTrackError.reset();
    }
    // The reset for a new selection also rewinds the count track and clears the analyzer bands,
    // but it leaves the main duration and the loaded path as they are.
    void libraryResetPlaybackForSelection() override {
        KvoHostPlaybackState& playback = m_page.hostPlayback().state();
        playback._mainTrackError.reset();
        playback._mainPosition = 0;
        playback._czPosition = 0;
        playback._activeCutIndex.reset();
        playback._activeCutStart.reset();
        playback._activeCutEnd.reset();
        m_page.hostPlayback()._clearLiveAnalyzerBands();
    }
    void libraryInvalidateCompetitionTrack() override { m_page._brimlo->_invalidateCompetitionTrackReady(); }
    bool libraryCompetitionMode() const override { return m_page._competitionMode(); }
    QCoro::Task<> libraryPrepareCompetitionTrack() override {
        return m_page._brimlo->_prepareCompetitionTrack();
    }
    QCoro::Task<> libraryPreloadCurrentTeamTracks() override {
        return m_page.hostPlayback()._preloadCurrentTeamTracks();
    }

    std::optional<QString> libraryLastPushedTeamId() const override {
        return m_page._hostServer->lastPushedTeamId();
    }
    void librarySetLastPushedTeamId(std::optional<QString> teamId) override {
        m_page._hostServer->setLastPushedTeamId(std::move(teamId));
    }
    void libraryApplyPageState(const KvoJson& map, std::int64_t now, bool preservePlayback) override {
        applyPageStateKeys(m_page, map, now, preservePlayback);
    }
    void libraryApplyPushedPageState(const KvoJson& body) override { applyPushedPageKeys(m_page, body); }
    bool libraryStartupIntroShowing() const override { return m_page._startupIntroShowing; }
    QCoro::Task<> libraryPrecacheCurrentTeamAudio() override {
        return m_page.hostPlayback()._precacheCurrentTeamAudio();
    }
    // Song reconciliation is started from here, once the library reports its teams as applied,
    // because it has to work on the new teams.
    void libraryTeamsApplied() override { m_page._pellar->_startPellarSongReconciliation(); }

    bool libraryServerRunning() const override { return m_page._hostServer->serverRunning(); }
    QCoro::Task<> libraryPushTeamsState() override { return m_page.hostServer()._pushTeamsState(); }
    QCoro::Task<> libraryPushCurrentTeam(QString teamId) override {
        return m_page.hostServer()._pushCurrentTeam(std::move(teamId));
    }
    QString libraryPellarServerId() const override { return m_page._pellar->_pellarServerId; }
    void libraryQueueTeamSnapshot(const KvoTeam& team) override {
        m_page._pellar->_queuePellarTeamSnapshot(team);
    }
    void libraryQueuePellarEvent(const QString& type, const KvoJson& payload,
                                 const std::optional<QString>& teamId) override {
        m_page._pellar->_queuePellarEvent(type, payload, teamId);
    }

private:
    // Not owned. The page owns the library, which is given this host, so the reference holds for
    // the host's whole life. The library is declared first among the subsystems and thus destroyed
    // last: its destructor must not call back into the others.
    Page& m_page;
};

} // namespace

// Defined here and not in the header, where KvoTeamLibrary is only forward-declared.
QString Page::teamDataStatus() const {
    return _teamLibrary->teamDataStatus();
}

// Runs in the page's constructor, after the playback and before the other subsystems. The host
// only stores the reference to the unfinished page, which is why passing *this is fine at this
// point.
void Page::_setUpTeamLibrary() {
    _teamLibrary = std::make_unique<KvoTeamLibrary>(
        KvoTeamLibraryDeps{.clock = m_deps.clock, .preferences = m_deps.preferences, .random = m_deps.random},
        std::make_unique<KvoTeamLibraryPageHost>(*this));
}
