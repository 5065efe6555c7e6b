/*
 * Turns a player state into its lowercase name by a plain switch.
 */
#include "kvo_player_state.h"

QString kvoPlayerStateName(KvoPlayerState state) {
    switch (state) {
    case KvoPlayerState::stopped:
        return QStringLiteral("stopped");
    case KvoPlayerState::playing:
        return QStringLiteral("playing");
    case KvoPlayerState::paused:
        return QStringLiteral("paused");
    case KvoPlayerState::completed:
        return QStringLiteral("completed");
    case KvoPlayerState::disposed:
        return QStringLiteral("disposed");
    }
    // Reached only for a value outside the enumerators, which reads as stopped.
    return QStringLiteral("stopped");
}
