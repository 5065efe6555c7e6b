#pragma once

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

// The error of every failing audio operation: a kind to decide on and a German text for the log.
class KvoAudioError : public std::runtime_error {
public:
    KvoAudioError(KvoAudioErrorKind kind, const QString& message)
        : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message) {}

    KvoAudioErrorKind kind() const { return m_kind; }
    const QString& message() const { return m_message; }

private:
    KvoAudioErrorKind m_kind;
    QString m_message;
};
