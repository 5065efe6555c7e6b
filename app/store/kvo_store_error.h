#pragma once

#include <QString>

#include <stdexcept>

// A failed file or storage step; the message names what failed.
class KvoStoreError : public std::runtime_error {
public:
    explicit KvoStoreError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// More teams than the library takes; the message says how many it would hold.
class KvoTooManyTeamsError : public KvoStoreError {
public:
    using KvoStoreError::KvoStoreError;
};
