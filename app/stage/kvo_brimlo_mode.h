#pragma once

#include "kvo_brimlo_host.h"

#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <memory>
#include <optional>

// Brimlo, the host's stage mode: switching it on and off, preparing the show track in advance and
// deciding when it counts as ready, the hold-to-cue sound check, leaving with or without asking,
// and the team sheet. Owned by the page, which forwards its callers here; playback itself stays
// with the page and is reached through the host. Operations keep the names the page's callers know.
class KvoBrimloMode : public QObject {
    Q_OBJECT
public:
    explicit KvoBrimloMode(std::unique_ptr<KvoBrimloHost> host, QObject* parent = nullptr);
    ~KvoBrimloMode() override;

    KvoBrimloHost& host() const { return *m_host; }

    // ---- Entering, readiness ----
    void _enterCompetitionMode();
    QCoro::Task<> _prepareCompetitionTrack();
    // Computed, never stored: the prepared team and path still equal the current team and the
    // path loaded into the main player.
    bool _competitionTrackReady() const;
    void _invalidateCompetitionTrackReady();
    // A team selection while the mode is on: preparing, nothing ready (inside the caller's state change).
    void _markSelectionPreparing();

    // ---- The stage's play button ----
    // A tap: an extra track that is active but does not play is let go first (the stage shows it
    // nowhere, so it would refuse the show track silently), then the show track plays.
    QCoro::Task<> _playFromStage();

    // ---- Hold-to-cue sound check ----
    QCoro::Task<> _startCompetitionCue();
    QCoro::Task<> _endCompetitionCue();

    // ---- Leaving ----
    QCoro::Task<> _confirmExitCompetitionMode();
    QCoro::Task<> _exitCompetitionModeFromRemote();
    void _openCompetitionCuts();
    void _openCompetitionCadenzo();
    QCoro::Task<> _handleCompetitionBack();
    // The upright layout's player panel after leaving for the cuts: the mode comes back, as it was.
    void _returnFromCompetitionCuts();

    QCoro::Task<> _openCompetitionTeams();

    bool _competitionMode = false;
    bool _competitionPreparing = false;
    bool _competitionCueActive = false;
    bool _competitionLeftForCuts = false;
    int _competitionPrepareGeneration = 0;
    std::optional<QString> _competitionReadyTeamId{};
    std::optional<QString> _competitionReadyPath{};
    // Counts cue starts and ends, so a start that finds it moved knows its cue was released.
    int _competitionCueToken = 0;

private:
    // The fields every way out of the mode clears, then both players to the team's volume and
    // the playback state published.
    void leaveAndRestoreVolume();
    // Leaves the stage for the cuts panel (cuts) or the count track; playback, volumes and readiness stay.
    void leaveStageFor(bool cuts);

    std::unique_ptr<KvoBrimloHost> m_host;
};
