#pragma once

#include "audio/engine/kvo_cancel_token.h"
#include "audio/engine/kvo_pcm.h"
#include "audio/engine/kvo_pcm_stream.h"
#include "kvo_completion.h"
#include "model/kvo_team.h"
#include "util/kvo_ordered_map.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The warm-up keeps main tracks decoded in memory, ready for the main player: a track held here
// becomes the player's source without decoding the file again.

// The notice while a start waits for its track to be prepared; it goes when the start ends
// without playing.
inline const QString kvoMainTrackWaitNotice =
    QStringLiteral("Lied wird einmalig vorbereitet und startet danach automatisch");

// At most this much decoded audio is held; tracks past it count as not available.
constexpr std::int64_t kvoMainTrackMemoryLimitBytes = kvoDecodedSourceLimitBytes;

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
    // The decode, readable as far as it has come (the main player may start on it).
    KvoPcmStreamPtr stream{};
};

// Starts the decode of a main track into the output's format (the engine's decoder, or a fake).
using KvoMainTrackDecode =
    std::function<KvoPcmStreamPtr(const QString& path, KvoAudioFormat format, KvoCancelToken cancel)>;

// A track that states at least this length starts playing on a tap once its first
// kvoMainTrackStreamStartMs are decoded, while the rest decodes; a shorter one is decoded whole
// first (that takes a few milliseconds). The decode runs a few hundred times faster than the track
// plays, so a quarter second ahead it stays ahead; every further millisecond decoded first only
// delays the start.
constexpr std::int64_t kvoMainTrackStreamMinMs = 30'000;
constexpr std::int64_t kvoMainTrackStreamStartMs = 250;

// Whether a track still being decoded may start playing now: it has begun in the output's format,
// is still decoding (and not kept as a window), states at least kvoMainTrackStreamMinMs, and its stated length fits into the
// memory still free, so that it is kept once decoded as a track decoded whole would be.
bool kvoMainTrackMayStream(const KvoPcmStream& stream, KvoAudioFormat output, std::int64_t heldBytes,
                           std::int64_t limitBytes);

// Whether a begun decode states more decoded audio than the whole memory holds: such a track is
// never kept and plays from its file.
bool kvoMainTrackExceedsMemory(const KvoPcmStream& stream, std::int64_t limitBytes);

// The log line for a file of another player (engine player id: "cadenzo", "extra", "special",
// "cz-preview") that is past the source limit and plays from its file: it states `statedBytes` of
// decoded audio, or (`longerThanStated`) its decode came to hold `decodedBytes`, more than stated.
QString kvoSourcePlaysFromFileText(const QString& playerId, const QString& fileName, std::int64_t statedBytes,
                                   std::int64_t decodedBytes, bool longerThanStated);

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
