#pragma once

#include "util/kvo_json.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// Rules of the start-up load: what counts as usable state, the order in which backups are tried,
// the legacy places of a state file and the rewrite of stored paths after the data move.

// A map whose "teams" is a list that is empty or holds a map with a non-blank track, czTrack or
// name, or with a non-empty "segments" list.
bool kvoLocalStateHasUsableTeams(const std::optional<KvoJson>& map);

// A hand-over of teams from the remote role: a JSON object whose "teams" is a non-empty list of
// maps, each with a non-empty id; nothing otherwise.
std::optional<KvoJson> decodePendingStandaloneTeamImport(const std::optional<QString>& text);

struct KvoRestoreCandidate {
    QString path;
    std::optional<std::int64_t> modifiedMs; // none: unreadable or missing, sorts as 0
};

// Newest first by modification time; equal times keep their order.
QStringList kvoRestoreCandidateOrder(std::vector<KvoRestoreCandidate> candidates);

// The legacy state file places, each once, in the order they are tried.
QStringList kvoLegacyConfigCandidates(const QString& workingDir, const QString& programDir,
                                      const std::optional<QString>& runtimeDir);

// Rewrites every text that is the old folder or lies inside it to the same place in the new
// folder; lists and maps are rewritten element by element, everything else stays as it is.
KvoJson kvoReplaceStoragePath(const KvoJson& value, const QString& oldFolder, const QString& newFolder);

// Copies a folder tree: folders are created, a file is copied (with its modification time) unless
// the target already has one that is not older; links and other entries are skipped. Nothing
// happens when the source does not exist. Throws KvoStoreError on the first failure.
void kvoCopyStorageDirectory(const QString& sourceFolder, const QString& targetFolder);

// Whether a folder in the temporary folder, which other users share on Linux, may be taken over
// by the data move: only a real folder (no link) that belongs to this user and that neither the
// group nor others may write to.
enum class KvoTempFolderTrust { missing, trusted, untrusted };
KvoTempFolderTrust kvoTempStorageFolderTrust(const QString& folder);
