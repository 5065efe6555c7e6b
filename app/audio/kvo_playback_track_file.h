#pragma once

#include <QString>

#include <optional>

// The file a main-track reference names, for playback: an absolute path as it is, a relative
// "/"-separated reference inside the library folder (data root/library); none for an empty
// reference, "null", "None", a reference that leaves the library, or a file that does not exist.
// The library's own resolver with its cache and the runtime folder replaces this when it lands.
std::optional<QString> kvoResolvePlaybackTrackFile(const QString& reference);
