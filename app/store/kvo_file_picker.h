#pragma once

#include <QString>

#include <qcorotask.h>

#include <optional>

// A file the user picked: its path and the name to show.
struct KvoPickedFile {
    QString path{};
    QString name{};
};

// The platform's file and folder pickers as the host shows them (leaving fullscreen around them).
// The page holds one of these; tests answer with fakes.
class KvoFilePicker {
public:
    virtual ~KvoFilePicker() = default;
    // The chosen folder, or none when the picker was closed without one.
    virtual QCoro::Task<std::optional<QString>> pickFolder(QString title,
                                                           std::optional<QString> initialDirectory) = 0;
    // One audio file (the audio extensions of the library), or none when the picker was closed.
    virtual QCoro::Task<std::optional<KvoPickedFile>> pickAudioFile(QString title) = 0;
    // One ZIP file (extension "zip"), or none when the picker was closed.
    virtual QCoro::Task<std::optional<KvoPickedFile>> pickZipFile(QString title) = 0;
};
