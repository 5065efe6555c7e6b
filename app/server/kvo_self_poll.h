#pragma once

// The pure rules of the host's poll of its own server: its pace and whether a read document may be
// applied.

#include <cstdint>
#include <optional>

struct KvoServerPollPaceInputs {
    std::int64_t nowMicros = 0;
    std::int64_t lastHostInteractionMicros = 0;
    std::int64_t lastPlaybackActivityMicros = 0;
    // The main track, an extra track, the count track or a special plays.
    bool somethingPlays = false;
};

// The delay before the next cycle: 50 ms within 2 s of an interaction or playback activity, 100 ms
// within 5 s of an interaction, 200 ms while something plays or within 120 s of playback activity,
// else 500 ms.
int kvoNextServerPollDelayMs(const KvoServerPollPaceInputs& inputs);

// Whether a state document read from the own server may be applied. The host is the only source of
// its documents, so a document whose markers are older than the host's was built before a change
// the host has made since; applying it would put the earlier state back. A poll applies nothing
// (its document either equals the host's state or is older); an explicit read applies a document
// only when neither marker is older than the host's (an absent marker counts as older than any).
bool kvoServerStateMayApply(std::optional<double> documentServerTs, std::optional<double> documentTeamsTs,
                            std::optional<double> hostServerTs, std::optional<double> hostTeamsTs,
                            bool polling);
