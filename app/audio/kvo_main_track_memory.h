#pragma once

#include "audio/engine/kvo_cancel_token.h"
#include "audio/engine/kvo_pcm.h"
#include "kvo_completion.h"
#include "model/kvo_team.h"
#include "util/kvo_ordered_map.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

// The warm-up keeps main tracks decoded in memory, ready for the main player: a track held here
// becomes the player's source without decoding the file again.

// At most this much decoded audio is held; tracks past it count as not available.
constexpr std::int64_t kvoMainTrackMemoryLimitBytes = 512LL * 1024 * 1024;

// One track in memory: its decoded audio and the size of the file it came from.
struct KvoMainTrackMemoryEntry {
    KvoPcmPtr pcm{};
    std::int64_t fileSize = 0;

    std::int64_t bytes() const;
};

using KvoMainTrackMemory = KvoOrderedMap<KvoMainTrackMemoryEntry>;

// A read into memory in flight; every caller for the same file identity awaits the same one.
struct KvoMainTrackMemoryLoad {
    std::shared_ptr<KvoCompletion> done = KvoCompletion::create();
    bool result = false;
    KvoCancelToken cancel{};
};

// The identity of a file: normalised absolute path, size in bytes and last-modified time in
// microseconds since the epoch, joined by "|". A file changed on disk gets a new identity.
QString kvoMainTrackMemoryIdentity(const QFileInfo& info);

// Bytes of decoded audio held.
std::int64_t kvoMainTrackMemoryBytes(const KvoMainTrackMemory& memory);

// The main-track references to warm: the current team's track first, then the track of every
// resolved main program of every team in list order; trimmed, empty ones and repeats skipped.
QStringList kvoAllMainTrackPaths(const KvoTeamList& teams, const std::optional<KvoTeam>& currentTeam);

// The sorted list joined by "|": a warm-up pass over an equal list is skipped.
QString kvoMainTrackWarmupSignature(const QStringList& paths);

// Bytes as mebibytes with one decimal ("3.4").
QString kvoMebibytesText(std::int64_t bytes);
