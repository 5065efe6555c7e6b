#pragma once

#include <QString>

#include <functional>
#include <optional>

// Names, extensions and references of the library folder. Track references use "/" between their
// segments; a relative reference is relative to the library root or to the runtime library.

// The extension of the last path segment from its last dot on (as written, dot included); none
// when that segment has no dot or its only dot is its first character.
QString kvoFileExtension(const QString& path);
// The last path segment without its extension.
QString kvoBaseNameWithoutExtension(const QString& path);

// Audio files: .mp3 .mpeg .mpg .wav .m4a .aac .ogg .flac .opus, any case.
bool kvoIsAudioPath(const QString& path);
// The media whitelist: the audio extensions and .jpg .jpeg .png .svg, any case.
bool kvoIsExportableMediaPath(const QString& path);

// Empty, "null" and "None" (after trimming) mean no file.
bool kvoIsNoTrackReference(const QString& reference);

// A text usable as one folder name: trimmed, every run of \ / : * ? " < > | as one "_", every run of
// whitespace as one blank; "team" when nothing is left.
QString kvoSafeFilePart(const QString& text);

// "/"-separated POSIX normalisation: repeated separators, "." and resolvable ".." removed; "." for
// an empty relative result.
QString kvoPosixNormalize(const QString& path);

// The trimmed text with backslashes as "/", normalised; none when that is ".", "..", begins with
// "../" or "/" (absolute), so the result always stays inside the root it is joined onto.
std::optional<QString> kvoSafeLibraryRelativePath(const QString& text);

// The track reference of a file: its "/"-joined path relative to the library root when it lies
// inside it, else relative to the runtime library (runtime folder + "/library") when a runtime
// folder is given and the file lies inside that, else the file's path unchanged.
QString kvoRelativeTrackPath(const QString& file, const QString& libraryRoot,
                             const std::optional<QString>& runtimeDir);

// A path in the folder that does not exist yet: the file name, else "<base>-1<ext>", "<base>-2<ext>"
// and so on; a blank base name becomes "cadenzo". Nothing is created. With takeExisting, the first
// of those names whose existing file it accepts is the answer instead, when one comes before the
// free name.
QString kvoUniqueFileInDirectory(const QString& folder, const QString& fileName,
                                 const std::function<bool(const QString& path)>& takeExisting = {});
