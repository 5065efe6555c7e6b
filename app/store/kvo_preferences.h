#pragma once

#include "util/kvo_json.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

// The user's preferences: texts, text lists, booleans, integers and reals, kept in one compact
// JSON file with every key stored under the prefix "mirel." (the program scans this text at start).
// Every change rewrites the file atomically with mode 0600. A file that cannot be read or parsed
// gives an empty store and is moved aside first; when it cannot be moved aside, the store keeps
// its changes in memory only and never overwrites the unread file.
class KvoPreferences {
public:
    static constexpr const char* keyPrefix = "mirel.";

    // Loads the file at the given path (by default the user's preferences file).
    explicit KvoPreferences(QString filePath);
    KvoPreferences();

    const QString& filePath() const { return m_filePath; }
    // Empty while everything is fine; otherwise what went wrong with the last load or write.
    const QString& lastError() const { return m_lastError; }
    // Where a damaged file was moved, when one was.
    const QString& damagedCopyPath() const { return m_damagedCopyPath; }

    bool contains(const QString& key) const;
    QStringList keys() const;

    std::optional<QString> getString(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    // Integers read as reals too.
    std::optional<double> getDouble(const QString& key) const;

    // Each setter returns whether the change reached the file. Non-finite reals are refused.
    bool setString(const QString& key, const QString& value);
    bool setStringList(const QString& key, const QStringList& value);
    bool setBool(const QString& key, bool value);
    bool setInt(const QString& key, qint64 value);
    bool setDouble(const QString& key, double value);
    // Several texts in one write of the file, in the given order.
    bool setStrings(const QList<QPair<QString, QString>>& values);
    bool remove(const QString& key);
    bool clear();

    // Reads the file again, dropping what is in memory.
    void reload();

    // One text written to the file on another thread (a large one, whose write would hold up the
    // caller): the file's values as they are now, with the text's place kept for the value that is
    // only known there. While such a write is under way the other setters change the values in
    // memory only (and return true); finishWriteElsewhere() writes them right after it.
    struct WriteElsewhere {
        QString filePath;
        std::string storedKey;
        KvoJson values; // the key's own value left out (null)
    };
    // None when the file must not be written (it could not be read).
    std::optional<WriteElsewhere> beginWriteElsewhere(const QString& key);
    // Writes the values with the text in its place; runs on any thread. An empty text on success,
    // else what went wrong. The text is lent to the values for the write and given back.
    static QString writeElsewhere(WriteElsewhere& write, std::string& text);
    // Back on the owner's thread: the key takes the text (keeps its value without one), the outcome
    // becomes lastError(), and the changes made meanwhile are written now. Returns whether the
    // text reached the file.
    bool finishWriteElsewhere(const QString& key, std::optional<std::string> text, const QString& error);

private:
    const KvoJson* find(const QString& key) const;
    bool store(const QString& key, KvoJson value);
    bool write();
    static QString writeValues(const QString& filePath, const KvoJson& values);

    QString m_filePath;
    KvoJson m_values = KvoJson::object();
    QString m_lastError;
    QString m_damagedCopyPath;
    bool m_writable = true;
    int m_writesElsewhere = 0;
    bool m_writeHeld = false;
};
