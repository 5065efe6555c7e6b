#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The one rule for "may this file be served or handed out": the server's library and runtime
// files, and the song files of device sync, all ask here.

// The extension of a path's last segment, lower case, with its dot: the part from the last dot on,
// unless that dot is the segment's first character (".mp3" has none). Empty when there is none.
QString kvoPathExtension(const QString& path);

// Audio files of the library: .mp3 .mpeg .mpg .wav .m4a .aac .ogg .flac .opus.
const QStringList& kvoAudioExtensions();

// The media whitelist: the audio extensions plus .jpg .jpeg .png .svg.
const QStringList& kvoMediaExtensions();

// What the runtime folder may serve: the media whitelist plus the web page's own files
// (.html .css .js .json .mp4 .ttf).
const QStringList& kvoRuntimeServedExtensions();

// Whether a path's extension is in the media whitelist (upper case allowed).
bool kvoIsMediaPath(const QString& path);

// The file that relativePath names under root, when it may be served:
// - "\" counts as "/"; the path is normalised ("." and ".." resolved, "//" collapsed) and refused
//   when it is empty, absolute, still leaves the root ("../"), or has a segment that names a drive;
// - the file exists, is a regular file, and its canonical path (every symbolic link resolved) lies
//   inside the canonical root, so a link that points out of the root is refused;
// - both the requested name and the file it resolves to have an extension in allowedExtensions.
// Returns the canonical path of the file, or nullopt.
std::optional<QString> kvoServedFilePath(const QString& root, const QString& relativePath,
                                         const QStringList& allowedExtensions);

// Whether a file given by its full path may be served or offered to the network: it exists as a
// file, its canonical path lies inside the canonical form of one of the allowed roots, and both
// its name and the file it resolves to are on the media whitelist. Track references that come from
// outside may point anywhere; everything that hands such a file to a remote or a peer asks this.
bool kvoMayServeFile(const QString& path, const QStringList& allowedRoots);

// Whether the existing path, symbolic links resolved, is the existing root or lies inside it.
bool kvoIsWithinCanonicalRoot(const QString& path, const QString& root);
