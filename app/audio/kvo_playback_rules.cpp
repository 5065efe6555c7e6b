/*
 * Decides transport questions from plain values, without touching a player or keeping state, so
 * the same inputs give the same answer. The rules cover whether a start may proceed, volume, the
 * position shown, the bounds of a cut, the rewind on pause and the track names in error texts. Bad
 * numbers are clamped; only a cut can be refused, with a text in its plan.
 */
#include "kvo_playback_rules.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

bool kvoPlaybackIdle(const KvoPlaybackActivity& activity) {
    return !activity.mainPlaying && !activity.extraTrackPlaying && !activity.czPlaying &&
           !activity.specialPlaying && !activity.cutCaptureRunning && !activity.cutActive &&
           !activity.extraTrackActive && activity.startsInProgress <= 0;
}

double kvoMainOutputVolume(bool competitionMode, int volMain) {
    if (competitionMode) {
        return 1.0;
    }
    return std::clamp(static_cast<double>(volMain) / 100.0, 0.0, 1.0);
}

std::int64_t kvoCompensatedPlaybackPosition(std::int64_t delay, std::int64_t trackDuration, bool playing,
                                            std::int64_t position) {
    // The delay comes off before the clamps: playing at 150000 with a delay of 200000 gives
    // -50000, shown as 0. A paused position is not shifted.
    std::int64_t result = position;
    if (playing && delay > 0) {
        result = position - delay;
    }
    if (result < 0) {
        result = 0;
    }
    if (trackDuration > 0 && result > trackDuration) {
        result = trackDuration;
    }
    return result;
}

bool kvoCutEndReached(std::int64_t positionMs, double cutEndSeconds) {
    return static_cast<double>(positionMs) / 1000.0 >= cutEndSeconds;
}

KvoCutPlan kvoPlanCut(std::optional<double> cutStart, std::optional<double> cutEnd, std::int64_t durationMs) {
    KvoCutPlan plan;
    const std::optional<double> duration =
        durationMs >= 1 ? std::optional<double>(static_cast<double>(durationMs) / 1000.0) : std::nullopt;
    // A missing or negative start becomes 0 before the checks, so an end at 0 or below is refused
    // as well.
    plan.startSeconds = std::max(cutStart.value_or(0.0), 0.0);
    if (duration && plan.startSeconds >= *duration) {
        plan.refusal = QStringLiteral("Der Cut-Start liegt außerhalb des Liedes.");
        return plan;
    }
    if (cutEnd && *cutEnd <= plan.startSeconds) {
        plan.refusal = QStringLiteral("Das Cut-Ende muss nach dem Start liegen.");
        return plan;
    }
    if (cutEnd) {
        // An end past a known duration is cut back to it: 170 to 200 on a 180 s track plays 170 to
        // 180. With neither an end nor a duration, the end stays empty.
        plan.endSeconds = duration ? std::min(*cutEnd, *duration) : *cutEnd;
    } else {
        plan.endSeconds = duration;
    }
    return plan;
}

bool kvoGlobalPauseRewinds(const KvoGlobalPauseInputs& inputs) {
    return inputs.mainWasPlaying && !inputs.cutWasActive && inputs.pauseResetMode && !inputs.splitDeck &&
           !inputs.preserveMainPosition;
}

QString kvoSharedTrackName(const QString& reference) {
    const QString trimmed = reference.trimmed();
    return QDir::isAbsolutePath(trimmed) ? QFileInfo(trimmed).fileName() : reference;
}

QString kvoTrackErrorNaming(QString text, const QString& file, const QString& name) {
    // An empty search text would match between all characters and insert the name there, so the
    // text is then returned as it is.
    return file.isEmpty() ? text : text.replace(file, name);
}
