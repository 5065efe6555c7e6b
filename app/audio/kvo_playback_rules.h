#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The pure rules of the host's transport. Positions and durations are microseconds unless a
// name says otherwise.

// What plays or is active on the page. The idle guard holds only when nothing does.
struct KvoPlaybackActivity {
    bool mainPlaying = false;
    bool extraTrackPlaying = false;
    bool czPlaying = false;
    bool specialPlaying = false;
    bool cutCaptureRunning = false;
    bool cutActive = false;
    bool extraTrackActive = false;
    // Starts that passed the guard and have not finished yet (preparing, loading): while one
    // runs, a second start would sound together with it once both finish.
    int startsInProgress = 0;
};

// True when a playback start may proceed: nothing plays, no capture runs, no cut or extra track
// is active and no other start is under way.
bool kvoPlaybackIdle(const KvoPlaybackActivity& activity);

// The main and extra-track players' volume: full in the stage mode, else the main volume in
// percent, clamped to 0..1.
double kvoMainOutputVolume(bool competitionMode, int volMain);

// The position a view shows for the playback clock: while playing, moved back by the audio-sync
// delay (not below 0); capped at a known track duration (above 0).
std::int64_t kvoCompensatedPlaybackPosition(std::int64_t delay, std::int64_t trackDuration, bool playing,
                                            std::int64_t position);

// True when a main-player position has reached the active cut's end; both are compared in
// seconds at millisecond precision.
bool kvoCutEndReached(std::int64_t positionMs, double cutEndSeconds);

// Where one cut plays: from `startSeconds` to `endSeconds` (none: to the end of the track), or a
// refusal text for the notice.
struct KvoCutPlan {
    double startSeconds = 0.0;
    std::optional<double> endSeconds{};
    QString refusal{};

    bool refused() const { return !refusal.isEmpty(); }
};

// The plan of a cut with the given bounds in seconds on a track of `durationMs` milliseconds
// (below 1: not reported yet, so unlimited).
KvoCutPlan kvoPlanCut(std::optional<double> cutStart, std::optional<double> cutEnd, std::int64_t durationMs);

// Whether a global pause rewinds the main track to 0.
struct KvoGlobalPauseInputs {
    bool mainWasPlaying = false;
    bool cutWasActive = false;
    bool pauseResetMode = false;
    bool splitDeck = false;
    bool preserveMainPosition = false;
};
bool kvoGlobalPauseRewinds(const KvoGlobalPauseInputs& inputs);

// How a track's error shown on the deck and sent to the remotes names a file: a file of the library
// (or of the runtime library) by its track reference, any other file by its file name only, so that
// no device is shown the host's folders. `reference` is the track reference of the file (relative
// for the libraries, else the absolute path). The host's log keeps the full path.
QString kvoSharedTrackName(const QString& reference);
// The error text with every mention of `file` replaced by `name`.
QString kvoTrackErrorNaming(QString text, const QString& file, const QString& name);
