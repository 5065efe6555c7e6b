#pragma once

#include <QFileInfo>
#include <QString>

#include <stdexcept>

enum class KvoAudioErrorKind {
    missing,       // the file does not exist
    unreadable,    // it exists but cannot be read (not a file, no permission, read error)
    undecodable,   // it was read but holds no audio that can be decoded
    cancelled,     // the decode was cancelled
    noSource,      // a player was asked to play without a source
    disposed,      // the player was disposed
    invalidSource, // generated audio that does not match the output
};

// The error of every failing audio operation: a kind to decide on and a German text for the log,
// with the path of the file it is about where there is one.
class KvoAudioError : public std::runtime_error {
public:
    KvoAudioError(KvoAudioErrorKind kind, const QString& message, const QString& path = {})
        : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message), m_path(path) {}

    KvoAudioErrorKind kind() const { return m_kind; }
    const QString& message() const { return m_message; }
    const QString& path() const { return m_path; }
    // The message for answers that leave the host: the file is named by its name alone, never by
    // the folders it lies in.
    QString publicMessage() const {
        if (m_path.isEmpty()) {
            return m_message;
        }
        QString text = m_message;
        return text.replace(m_path, QFileInfo(m_path).fileName());
    }

private:
    KvoAudioErrorKind m_kind;
    QString m_message;
    QString m_path;
};
