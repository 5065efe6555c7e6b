/*
 * Connects the views to the desktop page: getters read the page afresh on each call and cache
 * nothing, and operations are passed on to the page, its _brimlo object, its playback or its team
 * library. Without a page the getters return fallbacks and the operations do nothing. Operations
 * that yield a task go through run, together with a German prefix for the failure message.
 * setPageState forwards the page's signals, which is what makes the views read the getters again.
 */
#include "kvo_host_stage_model.h"
#include "audio/kvo_host_playback.h"

#include "kvo_brimlo_mode.h"
#include "main/desktop_page_state.h"
#include "main/kvo_main_deck_rules.h"
#include "store/kvo_team_library.h"

namespace {

// Divides as a double, so fractions of a millisecond survive: 1500 becomes 1.5.
double stageMillis(KvoMicros micros) {
    return static_cast<double>(micros) / 1000.0;
}

} // namespace

KvoHostStageModel::KvoHostStageModel(QObject* parent) : QObject(parent) {}

// The page is held in a QPointer, which turns null when the page is destroyed; that is why the
// methods here test it each time instead of relying on an earlier check.
KorvantoDesktopPageState* KvoHostStageModel::pageState() const {
    return m_page;
}

// Setting the page already held returns early and emits nothing. Otherwise the old page's
// connections are cut before the pointer changes, so a former page that lives on can no longer
// make the views refresh.
void KvoHostStageModel::setPageState(KorvantoDesktopPageState* page) {
    if (page == m_page) {
        return;
    }
    disconnect(m_stateConnection);
    disconnect(m_positionsConnection);
    m_page = page;
    if (page) {
        // A state change announces the positions too, because the position getters read the same
        // playback state. A mere position change emits positionsChanged alone, which spares the
        // views from evaluating the other bindings at every tick.
        m_stateConnection = connect(page, &KorvantoDesktopPageState::stateChanged, this, [this] {
            Q_EMIT changed();
            Q_EMIT positionsChanged();
        });
        m_positionsConnection = connect(page, &KorvantoDesktopPageState::positionsChanged, this,
                                        &KvoHostStageModel::positionsChanged);
    }
    // The new page can differ in each value, so all three signals go out, and only after m_page
    // and the connections are in place: a slot that reads a getter already sees the new page.
    Q_EMIT pageStateChanged();
    Q_EMIT changed();
    Q_EMIT positionsChanged();
}

bool KvoHostStageModel::active() const {
    return m_page && m_page->_competitionMode();
}

// Without a page or current team the QVariant is invalid, which QML sees as undefined.
QVariant KvoHostStageModel::team() const {
    const std::optional<KvoTeam> current = m_page ? m_page->teamLibrary().currentTeam() : std::nullopt;
    return current ? QVariant(kvoTeamViewMap(*current)) : QVariant();
}

double KvoHostStageModel::positionMs() const {
    return m_page ? stageMillis(m_page->hostPlayback().state()._mainPosition) : 0;
}

double KvoHostStageModel::durationMs() const {
    return m_page ? stageMillis(m_page->hostPlayback().state()._mainDuration) : 0;
}

// True for the main track or an extra track; the other two playing flags are reported by
// otherPlaying.
bool KvoHostStageModel::playing() const {
    return m_page &&
           (m_page->hostPlayback().state()._mainPlaying || m_page->hostPlayback().state()._extraTrackPlaying);
}

bool KvoHostStageModel::otherPlaying() const {
    return m_page &&
           (m_page->hostPlayback().state()._isCzPlaying || m_page->hostPlayback().state()._specialPlaying);
}

bool KvoHostStageModel::trackReady() const {
    return m_page && m_page->_brimlo->_competitionTrackReady();
}

bool KvoHostStageModel::preparing() const {
    return m_page && m_page->_brimlo->_competitionPreparing;
}

bool KvoHostStageModel::cueActive() const {
    return m_page && m_page->_brimlo->_competitionCueActive;
}

bool KvoHostStageModel::startupBrimlo() const {
    return m_page && m_page->_startupViewBrimlo;
}

bool KvoHostStageModel::forceMaxVolume() const {
    return m_page && m_page->_brimloForceMaxVolume;
}

// The 3 here, like the 50 and 20 in the next two getters, is returned only while there is no page.
int KvoHostStageModel::fadeOutSeconds() const {
    return m_page ? m_page->hostPlayback().state()._extraTrackFadeOutSeconds : 3;
}

int KvoHostStageModel::playedThresholdPercent() const {
    return m_page ? m_page->hostPlayback().state()._extraTrackPlayedThresholdPercent : 50;
}

int KvoHostStageModel::playedVisibleMinutes() const {
    return m_page ? m_page->hostPlayback().state()._extraTrackPlayedVisibleMinutes : 20;
}

// Unwraps the optional id. With no active track the result is an invalid QVariant, which
// KvoStageExtraTrackRules::rows takes as "none active".
QVariant KvoHostStageModel::activeExtraTrackId() const {
    return m_page && m_page->hostPlayback().state()._activeExtraTrackId
               ? QVariant(*m_page->hostPlayback().state()._activeExtraTrackId)
               : QVariant();
}

double KvoHostStageModel::extraPositionMs() const {
    return m_page ? stageMillis(m_page->hostPlayback().state()._extraTrackPosition) : 0;
}

double KvoHostStageModel::extraDurationMs() const {
    return m_page ? stageMillis(m_page->hostPlayback().state()._extraTrackDuration) : 0;
}

// Passes on only the first part of each entry, the id; the second part stays behind.
QStringList KvoHostStageModel::playedExtraTracks() const {
    QStringList ids;
    if (m_page) {
        for (const auto& entry : m_page->hostPlayback().state()._playedExtraTracks.entries()) {
            ids.append(entry.first);
        }
    }
    return ids;
}

// Builds a new list of id and name maps on each read; it is empty without a page or current team.
QVariantList KvoHostStageModel::mainPrograms() const {
    QVariantList programs;
    const std::optional<KvoTeam> current = m_page ? m_page->teamLibrary().currentTeam() : std::nullopt;
    if (current) {
        for (const KvoMainProgram& program : m_page->teamLibrary().availableMainPrograms(*current)) {
            programs.append(
                QVariantMap{{QStringLiteral("id"), program.id()}, {QStringLiteral("name"), program.name()}});
        }
    }
    return programs;
}

// Hands the task over to the page by move. The caller gets no result back; the prefix travels
// along for the message if the task fails.
void KvoHostStageModel::run(QCoro::Task<> task, const QString& failurePrefix) {
    if (m_page) {
        m_page->_startUnawaited(std::move(task), failurePrefix);
    }
}

void KvoHostStageModel::enter() {
    if (m_page) {
        m_page->_brimlo->_enterCompetitionMode();
    }
}

// The page must be tested here although run tests it too: the argument dereferences m_page before
// run is entered. The other operations that build their task from m_page repeat the test for the
// same reason.
void KvoHostStageModel::play() {
    if (m_page) {
        run(m_page->_brimlo->_playFromStage(), QStringLiteral("Wiedergabe fehlgeschlagen: "));
    }
}

void KvoHostStageModel::startCue() {
    if (m_page) {
        run(m_page->_brimlo->_startCompetitionCue(), QStringLiteral("Soundcheck fehlgeschlagen: "));
    }
}

void KvoHostStageModel::endCue() {
    if (m_page) {
        run(m_page->_brimlo->_endCompetitionCue(), QStringLiteral("Soundcheck-Ende fehlgeschlagen: "));
    }
}

void KvoHostStageModel::pause() {
    if (m_page) {
        run(m_page->hostPlayback()._pausePlaybackWithoutReset(), QStringLiteral("Pause fehlgeschlagen: "));
    }
}

void KvoHostStageModel::reset() {
    if (m_page) {
        run(m_page->hostPlayback()._resetMain(), QStringLiteral("Zurücksetzen fehlgeschlagen: "));
    }
}

void KvoHostStageModel::openTeams() {
    if (m_page) {
        run(m_page->_brimlo->_openCompetitionTeams(), QStringLiteral("Teamauswahl fehlgeschlagen: "));
    }
}

// The view names only the program; the team's id is added here. A current team can only have come
// from a page, so m_page needs no second test.
void KvoHostStageModel::selectProgram(const QString& programId) {
    const std::optional<KvoTeam> current = m_page ? m_page->teamLibrary().currentTeam() : std::nullopt;
    if (current) {
        m_page->teamLibrary().selectMainProgram(current->id(), programId);
    }
}

// Finds the view's track again by its id among the current team's tracks, so that playback
// receives the library's object and not the view's copy of the data. A map without an id, or an id
// the team doesn't have, for instance after a change of team, gives nullopt.
std::optional<KvoExtraTrack> KvoHostStageModel::currentExtraTrack(const QVariant& track) const {
    const QString id = track.toMap().value(QStringLiteral("id")).toString();
    const std::optional<KvoTeam> current = m_page ? m_page->teamLibrary().currentTeam() : std::nullopt;
    if (!current || id.isEmpty()) {
        return std::nullopt;
    }
    for (const KvoExtraTrack& candidate : current->extraTracks()) {
        if (candidate.id() == id) {
            return candidate;
        }
    }
    return std::nullopt;
}

// An unknown track is silently ignored. A found one implies a page, so m_page can be dereferenced
// directly; fadeOutExtraTrack relies on the same.
void KvoHostStageModel::playExtraTrack(const QVariant& track) {
    if (const std::optional<KvoExtraTrack> found = currentExtraTrack(track)) {
        run(m_page->hostPlayback()._playExtraTrack(*found), QStringLiteral("Einspieler fehlgeschlagen: "));
    }
}

void KvoHostStageModel::fadeOutExtraTrack(const QVariant& track) {
    if (const std::optional<KvoExtraTrack> found = currentExtraTrack(track)) {
        run(m_page->hostPlayback()._fadeOutExtraTrack(*found), QStringLiteral("Ausblenden fehlgeschlagen: "));
    }
}

void KvoHostStageModel::setStartupBrimlo(bool value) {
    if (m_page) {
        m_page->_setStartupViewBrimlo(value);
    }
}

void KvoHostStageModel::setForceMaxVolume(bool value) {
    if (m_page) {
        m_page->_setBrimloForceMaxVolume(value);
    }
}

// The three numeric settings run as tasks and share one failure prefix, unlike the two switches
// above, which are plain calls on the page.
void KvoHostStageModel::setFadeOutSeconds(int value) {
    if (m_page) {
        run(m_page->hostPlayback()._setExtraTrackFadeOutSeconds(value),
            QStringLiteral("Einstellung fehlgeschlagen: "));
    }
}

void KvoHostStageModel::setPlayedThresholdPercent(int value) {
    if (m_page) {
        run(m_page->hostPlayback()._setExtraTrackPlayedThresholdPercent(value),
            QStringLiteral("Einstellung fehlgeschlagen: "));
    }
}

void KvoHostStageModel::setPlayedVisibleMinutes(int value) {
    if (m_page) {
        run(m_page->hostPlayback()._setExtraTrackPlayedVisibleMinutes(value),
            QStringLiteral("Einstellung fehlgeschlagen: "));
    }
}

void KvoHostStageModel::exit() {
    if (m_page) {
        run(m_page->_brimlo->_confirmExitCompetitionMode(),
            QStringLiteral("Brimlo verlassen fehlgeschlagen: "));
    }
}

// Takes a different route from exit, through _handleCompetitionBack, but reports failures with the
// same prefix.
void KvoHostStageModel::back() {
    if (m_page) {
        run(m_page->_brimlo->_handleCompetitionBack(), QStringLiteral("Brimlo verlassen fehlgeschlagen: "));
    }
}
