#pragma once

#include "kvo_cached_audio_analysis.h"

#include <QString>

#include <optional>

// The identity of an audio file in the waveform cache and the cache file format.

// What identifies one analysed file: the cache key and the file's normalised absolute path.
struct KvoWaveformSourceFile {
    QString key;          // 64 lower-case hexadecimal digits
    QString absolutePath; // normalised
};

// The cache key of a file: SHA-256 over "4|<absolute path>|<size>|<modified ms>|8192|<system>".
// None for a blank path, a path that is not a regular file, or an empty file.
std::optional<KvoWaveformSourceFile> kvoWaveformSourceFor(const QString& path);

// A waveform as the cache keeps it: values that are not finite become 0, the others are clamped
// to 0..1; only a list of exactly 8192 values counts.
std::optional<QList<double>> kvoSanitizeWaveform(const QList<double>& values);

// Reads a cache file. None when it is missing or does not hold exactly 8192 waveform numbers
// (the file stays); a damaged file (unreadable, bad JSON, a value of the wrong kind, bad base64)
// is deleted and gives none as well.
std::optional<KvoCachedAudioAnalysis> kvoReadWaveformCacheFile(const QString& filePath);

// Writes a cache file through "<file>.tmp" and a rename over the old file, creating the folder
// (owner only) first. Returns false when anything failed; the old file then stays as it was.
bool kvoWriteWaveformCacheFile(const QString& filePath, const KvoCachedAudioAnalysis& analysis);

// The folder with its missing parents, each created for the owner only (0700).
bool kvoMakePrivateFolder(const QString& folder);
