/*
 * Keeps a snapshot of the page's state for QML and turns control callbacks into commands or edits.
 * Page signals lead to refresh, which builds new values, compares them with the stored ones,
 * stores them all and then signals the groups that differ. Some getters return this snapshot while
 * others read the page directly, and the latter still depend on refresh to announce their changes.
 * Operations go the other way, through send or straight to the page and its edits, and do nothing
 * without a page. Their effects show up here once the page signals a change.
 */
#include "kvo_remote_screen_model.h"

#include "kvo_remote_commands.h"
#include "kvo_remote_unawaited.h"
#include "main/kvo_main_deck_rules.h"
#include "widgets/kvo_time_format.h"

#include <QDateTime>

#include <cmath>

namespace {

// An empty QVariant reaches QML as undefined, which keeps "no value" apart from a real 0.0.
QVariant remoteScreenOptional(const std::optional<double>& value) {
    return value ? QVariant(*value) : QVariant();
}

} // namespace

KvoRemoteScreenModel::KvoRemoteScreenModel(QObject* parent) : QObject(parent) {}

// Passing null detaches: the refresh at the end then finds no page and empties the lists and the
// inputs.
void KvoRemoteScreenModel::setPageState(KvoRemotePageState* page) {
    if (page == m_page) {
        return;
    }
    // The handles are kept so that exactly these links to the old page are cut; otherwise its
    // signals would go on triggering refreshes of the new one.
    for (const QMetaObject::Connection& connection : std::as_const(m_connections)) {
        disconnect(connection);
    }
    m_connections.clear();
    m_page = page;
    if (page) {
        // The three signals can share a list because their member pointers have the same type.
        for (auto signal : {&KvoRemotePageState::mirrorChanged, &KvoRemotePageState::screenChanged,
                            &KvoRemotePageState::connectionChanged}) {
            m_connections.append(connect(page, signal, this, [this] { refresh(true); }));
        }
        // A stream of positions never touches the team list.
        m_connections.append(
            connect(page, &KvoRemotePageState::positionsChanged, this, [this] { refresh(false); }));
        m_connections.append(
            connect(page, &KvoRemotePageState::clockChanged, this, &KvoRemoteScreenModel::clockChanged));
    }
    Q_EMIT pageStateChanged();
    // The new page may have been filled long before it was set, so its state is read now instead
    // of at its next signal.
    refresh(true);
    // The refresh does not cover the clock, so its text needs its own signal after a change of
    // page.
    Q_EMIT clockChanged();
}

// Works in three steps: build all new values in locals, compare them with the members, then store
// and signal. With teamsToo false the team list, the current team and its programs are carried
// over unread, so these three compare equal.
void KvoRemoteScreenModel::refresh(bool teamsToo) {
    // Looked up even for a positions refresh, because the cuts and stage inputs are derived from
    // the current team.
    const std::optional<KvoTeam> current = m_page ? m_page->_currentTeam() : std::nullopt;
    const KvoRemoteValues values = m_page ? m_page->mirror().values : KvoRemoteValues{};
    const KvoRemotePositions positions = m_page ? m_page->mirror().positions : KvoRemotePositions{};
    const bool deckSplit = deckSplitMode();

    QVariantList teams = m_teams;
    if (teamsToo) {
        teams.clear();
        for (const KvoTeam& team : m_page ? m_page->_visibleTeams() : KvoTeamList()) {
            teams.append(kvoTeamViewMap(team));
        }
    }
    // Three cases: a positions refresh keeps the stored team, a full one takes the current team,
    // and a full one without a current team gives an empty value.
    const QVariant team = !teamsToo ? m_team : current ? QVariant(kvoTeamViewMap(*current)) : QVariant();
    // A full refresh starts from an empty list, so the programs of a former team vanish when no
    // team is current.
    QVariantList programs = teamsToo ? QVariantList() : m_mainPrograms;
    if (current && teamsToo) {
        for (const KvoMainProgram& program : current->resolvedMainPrograms()) {
            programs.append(
                QVariantMap{{QStringLiteral("id"), program.id()}, {QStringLiteral("name"), program.name()}});
        }
    }

    Inputs inputs;
    inputs.player = kvoRemotePlayerInputs(values, positions, deckSplit);
    // The player's position and duration are taken out and zeroed before the comparison. A step
    // from 1000 to 1050 ms then leaves the inputs equal and raises positionsChanged alone, instead
    // of making every input binding run again.
    const std::int64_t playerPosition = inputs.player.positionMs;
    const std::int64_t playerDuration = inputs.player.durationMs;
    inputs.player.positionMs = 0;
    inputs.player.durationMs = 0;
    inputs.cuts = kvoRemoteCutsInputs(current, values, positions, deckSplit);
    inputs.stage = kvoRemoteStageInputs(current, values, positions);

    // Holds the sources of the getters that read the page directly but notify through
    // inputsChanged. If volMain goes from 80 to 75, the lists differ and the signal follows. A new
    // getter of that kind needs its source here, or its changes go unannounced. The order is free,
    // as lists are only compared with lists built by this same code. Absent numbers count as -1,
    // so no active cut differs from cut 0.
    const QVariantList plain = {hasServer(),
                                hasTeams(),
                                connected(),
                                values.brimloActive,
                                panel(),
                                deckSplit,
                                values.hostName,
                                values.volMain,
                                values.volCz,
                                values.czRepeat,
                                values.mainPlaying,
                                values.czPlaying,
                                values.specialPlaying,
                                values.competitionCueActive,
                                values.extraTrackFadeOutSeconds,
                                values.extraTrackPlayedThresholdPercent,
                                values.extraTrackPlayedVisibleMinutes,
                                values.hostPlatform,
                                values.currentId.value_or(QString()),
                                segmentEditMode(),
                                extraTracksExpanded(),
                                positions.cutCaptureActive,
                                QVariant::fromValue(positions.cutCaptureStartMs.value_or(-1)),
                                positions.activeSegment.value_or(-1),
                                positions.activeExtraTrackId.value_or(QString()),
                                playedExtraTracks()};

    const bool teamsMoved = teams != m_teams;
    // The programs count as part of the team because mainPrograms notifies through teamChanged.
    const bool teamMoved = team != m_team || programs != m_mainPrograms;
    const bool inputsMoved = !(inputs == m_inputs) || plain != m_plainValues;
    // The player's own pair is compared as well: it is also derived from the values and the deck
    // split, so it can change while the raw positions stand still.
    const bool positionsMoved = !(positions == m_positions) || playerPosition != m_playerPositionMs ||
                                playerDuration != m_playerDurationMs;
    // Everything is stored before the first signal, so a handler that reads another group already
    // sees its new content, and a refresh started from a handler compares with the new state.
    m_teams = teams;
    m_team = team;
    m_mainPrograms = programs;
    m_inputs = inputs;
    m_plainValues = plain;
    m_positions = positions;
    m_playerPositionMs = playerPosition;
    m_playerDurationMs = playerDuration;
    if (teamsMoved) {
        Q_EMIT teamsChanged();
    }
    if (teamMoved) {
        Q_EMIT teamChanged();
    }
    if (inputsMoved) {
        Q_EMIT inputsChanged();
    }
    if (positionsMoved) {
        Q_EMIT positionsChanged();
    }
}

QVariant KvoRemoteScreenModel::currentId() const {
    // The two branches differ in type, so the expression yields a temporary optional; binding it
    // to the const reference keeps it alive to the end of the function.
    const std::optional<QString>& id = m_page ? m_page->mirror().values.currentId : std::nullopt;
    return id ? QVariant(*id) : QVariant();
}

bool KvoRemoteScreenModel::noOutputOverlayShown() const {
    return m_page && kvoRemoteShowsNoOutputOverlay(m_page->connection().connected, m_page->mirror().values.volMain,
                                                   m_page->mirror().values.volCz);
}

QString KvoRemoteScreenModel::hostStatusText() const {
    // Without a page the text is that of a lost connection to a host with no name.
    return m_page ? kvoRemoteHostStatusText(m_page->connection().connected, m_page->mirror().values.hostName)
                  : kvoRemoteHostStatusText(false, QString());
}

// Covers main, cz and special playback; refresh lists all three flags, so a change of one of them
// announces this property too.
bool KvoRemoteScreenModel::anyPlaying() const {
    if (!m_page) {
        return false;
    }
    const KvoRemoteValues& values = m_page->mirror().values;
    return values.mainPlaying || values.czPlaying || values.specialPlaying;
}

QString KvoRemoteScreenModel::clockText() const {
    if (!m_page) {
        return QString();
    }
    // clockNow counts milliseconds since the epoch and is converted to this device's local time
    // before formatting.
    return kvo::_formatClock(QDateTime::fromMSecsSinceEpoch(m_page->screen().clockNow).toLocalTime());
}

double KvoRemoteScreenModel::czPositionMs() const {
    // Read from the snapshot of the last refresh, not from the page, so the value matches the
    // positionsChanged that announced it. QML numbers are doubles, which hold whole milliseconds
    // exactly up to 2^53.
    return static_cast<double>(m_positions.czCurrentTimeMs);
}

double KvoRemoteScreenModel::czDurationMs() const {
    return static_cast<double>(m_positions.czDurationMs);
}

// A missing start is handed out as an empty value; the -1 that refresh uses for it is for
// comparison only and never gets here.
QVariant KvoRemoteScreenModel::captureStartMs() const {
    const std::optional<std::int64_t> start = m_page ? m_page->mirror().positions.cutCaptureStartMs : std::nullopt;
    return start ? QVariant(static_cast<double>(*start)) : QVariant();
}

QVariant KvoRemoteScreenModel::activeCutIndex() const {
    const std::optional<int> index = m_page ? m_page->mirror().positions.activeSegment : std::nullopt;
    return index ? QVariant(*index) : QVariant();
}

QVariant KvoRemoteScreenModel::activeExtraTrackId() const {
    const std::optional<QString> id = m_page ? m_page->mirror().positions.activeExtraTrackId : std::nullopt;
    return id ? QVariant(*id) : QVariant();
}

QVariant KvoRemoteScreenModel::activeCutStart() const {
    // Taken from the cuts inputs, not the positions, so it changes together with inputsChanged.
    return remoteScreenOptional(m_inputs.cuts.activeCutStart);
}

QVariant KvoRemoteScreenModel::activeCutEnd() const {
    return remoteScreenOptional(m_inputs.cuts.activeCutEnd);
}

double KvoRemoteScreenModel::positionMs() const {
    // The raw position of the mirror, in contrast to playerPositionMs, which is chosen with the
    // deck split in mind.
    return static_cast<double>(m_positions.currentTimeMs);
}

double KvoRemoteScreenModel::durationMs() const {
    return static_cast<double>(m_positions.durationMs);
}

double KvoRemoteScreenModel::extraTrackPositionMs() const {
    return static_cast<double>(m_positions.extraTrackCurrentTimeMs);
}

double KvoRemoteScreenModel::extraTrackDurationMs() const {
    return static_cast<double>(m_positions.extraTrackDurationMs);
}

int KvoRemoteScreenModel::playedThresholdPercent() const {
    // The 50 percent here and the 20 minutes below stand in only while there is no page.
    return m_page ? m_page->mirror().values.extraTrackPlayedThresholdPercent : 50;
}

int KvoRemoteScreenModel::playedVisibleMinutes() const {
    return m_page ? m_page->mirror().values.extraTrackPlayedVisibleMinutes : 20;
}

QStringList KvoRemoteScreenModel::playedExtraTracks() const {
    if (!m_page) {
        return {};
    }
    QStringList ids = m_page->mirror().positions.playedExtraTrackIds.values();
    // Two collections with the same ids must give equal lists, as refresh compares this result; a
    // mere change of order would otherwise count as a change of inputs.
    ids.sort();
    return ids;
}

// Starts the command without waiting for it, so a caller gets neither a result nor an error.
// Without a page the command is dropped, not queued. The action is read as Latin-1, which suits
// the plain ASCII names used in this class.
void KvoRemoteScreenModel::send(const char* action, KvoJson args) {
    if (m_page) {
        kvoRemoteStartUnawaited(m_page->commands()._dispatchRemoteAction(QString::fromLatin1(action), std::move(args)),
                              "Remote-Befehl");
    }
}

// ---- Library card and bottom bar ----

void KvoRemoteScreenModel::selectTeam(const QString& teamId) {
    if (m_page) {
        // The selection runs on as a task of its own; the new team appears here through a later
        // refresh, not on return.
        kvoRemoteStartUnawaited(m_page->teamEdits()._selectTeam(teamId), "Teamauswahl");
    }
}

void KvoRemoteScreenModel::selectMainProgram(const QString& teamId, const QString& programId) {
    if (m_page) {
        kvoRemoteStartUnawaited(m_page->teamEdits()._selectRemoteMainProgram(teamId, programId), "Programmauswahl");
    }
}

void KvoRemoteScreenModel::powerOff() {
    if (m_page) {
        kvoRemoteStartUnawaited(m_page->commands()._confirmPoweroff(), "Ausschalten");
    }
}

void KvoRemoteScreenModel::selectPanel(int index) {
    if (m_page) {
        // The bar counts panels by index while the page stores them by name, so the index is
        // translated first.
        m_page->_setRemotePanel(kvoRemotePanelAt(index));
    }
}

// ---- Player panel ----

void KvoRemoteScreenModel::setMainVolume(int volume) {
    // Names the team that is current at the moment of the call, or null when there is none.
    send("vol_main", KvoJson{{"val", volume},
                             {"teamId", kvoTextOrNull(m_page ? m_page->mirror().values.currentId : std::nullopt)}});
}

void KvoRemoteScreenModel::setCzVolume(int volume) {
    send("vol_cz", KvoJson{{"val", volume},
                           {"teamId", kvoTextOrNull(m_page ? m_page->mirror().values.currentId : std::nullopt)}});
}

void KvoRemoteScreenModel::playMain() {
    send("play_main");
}

void KvoRemoteScreenModel::pauseMain() {
    // The arguments depend on the deck split, which is read at the time of the press; pauseStage
    // sends the same action with an empty object.
    send("pause_main", kvoRemotePauseMainArgs(deckSplitMode()));
}

void KvoRemoteScreenModel::resetMain() {
    send("reset_main");
}

void KvoRemoteScreenModel::togglePauseResetMode() {
    // Names the current team, unlike toggleCutsPauseResetMode, which sends the same action without
    // one.
    send("toggle_pause_reset_mode",
         kvoRemoteTogglePauseResetArgs(m_page ? m_page->mirror().values.currentId : std::nullopt));
}

void KvoRemoteScreenModel::seekMain(double positionMs) {
    // JSON has no NaN or infinity, so such a position sends nothing. A valid one is turned from
    // milliseconds into seconds: 90500 becomes 90.5.
    if (std::isfinite(positionMs)) {
        send("seek_main", kvoRemoteSeekArgs(positionMs / 1000.0));
    }
}

void KvoRemoteScreenModel::playCz() {
    send("play_cz");
}

void KvoRemoteScreenModel::pauseCz() {
    send("pause_cz");
}

void KvoRemoteScreenModel::resetCz() {
    send("reset_cz");
}

void KvoRemoteScreenModel::pickCz() {
    send("pick_cz");
}

void KvoRemoteScreenModel::clearCz() {
    send("clear_cz");
}

void KvoRemoteScreenModel::setCzRepeat(const QString& repeat) {
    send("set_cz_repeat", KvoJson{{"val", kvoToUtf8(repeat)}});
}

// ---- Cuts panel ----

void KvoRemoteScreenModel::setExtraTracksExpanded(bool expanded) {
    if (m_page) {
        m_page->_setExtraTracksExpanded(expanded);
    }
}

void KvoRemoteScreenModel::toggleSegmentEditMode() {
    if (m_page) {
        m_page->teamEdits()._toggleRemoteSegmentReorderMode();
    }
}

void KvoRemoteScreenModel::reorderCuts(int from, int to) {
    if (m_page) {
        // Both indexes go on as the view gives them; no shift for the row taken out of its old
        // place is made here.
        m_page->teamEdits()._reorderRemoteSegments(from, to);
    }
}

void KvoRemoteScreenModel::reorderExtraTracks(int from, int to) {
    if (m_page) {
        m_page->teamEdits()._reorderRemoteExtraTracks(from, to);
    }
}

void KvoRemoteScreenModel::addCut() {
    if (m_page) {
        m_page->teamEdits()._addRemoteSegment();
    }
}

void KvoRemoteScreenModel::deleteCut(int index) {
    if (m_page) {
        kvoRemoteStartUnawaited(m_page->teamEdits()._deleteRemoteSegment(index), "Cut löschen");
    }
}

void KvoRemoteScreenModel::renameCut(int index, const QString& name) {
    if (m_page) {
        m_page->teamEdits()._setRemoteSegmentName(index, name);
    }
}

void KvoRemoteScreenModel::submitCutTime(int index, const QString& text, bool isEnd) {
    if (m_page) {
        // The text is passed on unparsed, and isEnd picks which end of the cut it belongs to.
        m_page->teamEdits()._setRemoteSegmentTime(index, text, isEnd);
    }
}

void KvoRemoteScreenModel::playCut(int index) {
    send("play_cut", KvoJson{{"index", index}});
}

void KvoRemoteScreenModel::playExtraTrack(const QString& trackId) {
    // The JSON type holds its strings as UTF-8, hence the conversion of the id.
    send("play_extra_track", KvoJson{{"id", kvoToUtf8(trackId)}});
}

void KvoRemoteScreenModel::resetExtraTrack(const QString& trackId) {
    send("reset_extra_track", KvoJson{{"id", kvoToUtf8(trackId)}});
}

void KvoRemoteScreenModel::toggleCutsPauseResetMode() {
    // In deck split the toggle does nothing at all; otherwise the action goes out with no team
    // named.
    if (!deckSplitMode()) {
        send("toggle_pause_reset_mode", kvoRemoteTogglePauseResetArgs(std::nullopt));
    }
}

void KvoRemoteScreenModel::stopCut() {
    send("stop_cut");
}

void KvoRemoteScreenModel::toggleDeckSplitMode() {
    if (m_page) {
        m_page->teamEdits()._toggleDeckSplitMode();
    }
}

void KvoRemoteScreenModel::startCutCapture() {
    send("start_cut_capture");
}

void KvoRemoteScreenModel::finishCutCapture() {
    send("finish_cut_capture");
}

// ---- Stage view ----

void KvoRemoteScreenModel::openBrimlo() {
    if (m_page) {
        m_page->openRemoteBrimlo();
    }
}

void KvoRemoteScreenModel::exitBrimlo() {
    if (m_page) {
        m_page->exitRemoteBrimlo();
    }
}

void KvoRemoteScreenModel::openStageTeams() {
    if (m_page) {
        m_page->openRemoteStageTeams();
    }
}

void KvoRemoteScreenModel::selectStageProgram(const QString& programId) {
    if (!m_page) {
        return;
    }
    // The stage view hands over a program id alone, so the team is looked up here at the time of
    // the tap; without a current team the tap has no effect.
    const std::optional<KvoTeam> current = m_page->_currentTeam();
    if (current) {
        kvoRemoteStartUnawaited(m_page->teamEdits()._selectRemoteMainProgram(current->id(), programId), "Programmauswahl");
    }
}

void KvoRemoteScreenModel::startCue() {
    // Paired with endCue: the start and the end of a cue go out as two separate commands, and no
    // state about a running cue is kept here.
    send("cue_main_start");
}

void KvoRemoteScreenModel::endCue() {
    send("cue_main_end");
}

void KvoRemoteScreenModel::pauseStage() {
    send("pause_main");
}

void KvoRemoteScreenModel::fadeOutExtraTrack(const QString& trackId) {
    send("fade_extra_track", KvoJson{{"id", kvoToUtf8(trackId)}});
}

void KvoRemoteScreenModel::setFadeOutSeconds(int value) {
    // The value is only sent. fadeOutSeconds keeps returning the mirror's number until the mirror
    // itself changes, and the same holds for the two setters below.
    send("set_extra_track_fade_out_seconds", KvoJson{{"val", value}});
}

void KvoRemoteScreenModel::setPlayedThresholdPercent(int value) {
    send("set_extra_track_played_threshold_percent", KvoJson{{"val", value}});
}

void KvoRemoteScreenModel::setPlayedVisibleMinutes(int value) {
    send("set_extra_track_played_visible_minutes", KvoJson{{"val", value}});
}
