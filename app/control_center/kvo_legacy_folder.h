#pragma once

#include "util/kvo_json.h"

#include <QString>
#include <QStringList>

#include <optional>

// Finding what an older installation of the program left in its folder.

// The old state file: the first existing of the nine candidates (runtime data, data, the folder
// itself; the file, then .bak1, then .bak2).
std::optional<QString> kvoFindLegacyConfigFile(const QString& folder);

// The old library: the first existing of <folder>/korvanto_runtime/library, <folder>/library, the
// state file's grandparent's and its own folder's "library".
std::optional<QString> kvoFindLegacyLibraryDir(const QString& folder, const QString& stateFile);

// Every whitelisted media text anywhere in the value (trimmed, not empty, "null" or "None"),
// added once each in the order of first appearance.
void kvoCollectLegacyLibraryRefs(const KvoJson& value, QStringList& refs);

// The old file of a reference: an existing absolute path as it is; else the normalised relative
// path below the old library, the folder, the state file's folder and its grandparent, the first
// that exists. None for a path that leaves its root or is found nowhere.
std::optional<QString> kvoResolveLegacyLibraryFile(const QString& reference, const QString& folder,
                                                   const QString& stateFile,
                                                   const std::optional<QString>& libraryDir);
