/*
 * Decides how soon the host polls its own server again and whether a document it read may replace
 * its state.
 */
#include "kvo_self_poll.h"

namespace {

constexpr std::int64_t secondMicros = 1'000'000;

// Equal markers pass: with a host marker of 12.5 a document of 12.5 is accepted, 12.4 or none is
// not. Without a host marker there is nothing to be older than.
bool notOlderThan(std::optional<double> document, std::optional<double> host) {
    if (!host) {
        return true;
    }
    return document && *document >= *host;
}

} // namespace

int kvoNextServerPollDelayMs(const KvoServerPollPaceInputs& inputs) {
    const std::int64_t sinceInteraction = inputs.nowMicros - inputs.lastHostInteractionMicros;
    const std::int64_t sincePlayback = inputs.nowMicros - inputs.lastPlaybackActivityMicros;
    if (sinceInteraction < 2 * secondMicros || sincePlayback < 2 * secondMicros) {
        return 50;
    }
    // The shortest delay is tested first: an interaction 3 s ago gives 100 ms even while a track
    // plays, one 10 s ago gives 200 ms.
    if (sinceInteraction < 5 * secondMicros) {
        return 100;
    }
    if (inputs.somethingPlays || sincePlayback < 120 * secondMicros) {
        return 200;
    }
    return 500;
}

bool kvoServerStateMayApply(std::optional<double> documentServerTs, std::optional<double> documentTeamsTs,
                            std::optional<double> hostServerTs, std::optional<double> hostTeamsTs,
                            bool polling) {
    if (polling) {
        return false;
    }
    return notOlderThan(documentServerTs, hostServerTs) && notOlderThan(documentTeamsTs, hostTeamsTs);
}
