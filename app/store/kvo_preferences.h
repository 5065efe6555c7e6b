#pragma once

#include "util/kvo_json.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    // The same text as stored (UTF-8), valid until the store changes.
    std::optional<std::string_view> getUtf8(const QString& key) const;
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
    // The same with UTF-8 texts, each stored in the room of the text it replaces.
    bool setUtf8Strings(const std::vector<std::pair<QString, std::string_view>>& values);
    bool remove(const QString& key);
    bool clear();

    // Reads the file again, dropping what is in memory.
    void reload();

    // One text written to the file on another thread (a large one, whose write would hold up the
    // caller). Writes of the file take turns, each from the newest values: a setter called while
    // such a write is under way waits for it and then writes the file itself, so its result is
    // the file's; the write elsewhere keeps what the setters wrote before it. A text the owner
    // changed itself after the begin is newer: that write leaves it alone.
    struct File;
    struct WriteElsewhere {
        QString filePath;
        std::string storedKey;
        std::shared_ptr<File> file;
        // The owner's changes of the key when the write began.
        quint64 keyChangesAtBegin = 0;
    };
    // None when the file must not be written (it could not be read).
    std::optional<WriteElsewhere> beginWriteElsewhere(const QString& key);
    // Writes the values with the text in the key's place; runs on any thread. An empty text on
    // success, else what went wrong. The text stays the caller's; it is emptied when the owner
    // changed the key since the begin (nothing is written then).
    static QString writeElsewhere(const WriteElsewhere& write, std::string& text);
    // Back on the owner's thread: the key takes the text (keeps its value without one, or when the
    // owner changed it since the begin) and the outcome becomes lastError(). Returns whether the
    // write went through.
    bool finishWriteElsewhere(const WriteElsewhere& write, std::optional<std::string_view> text,
                              const QString& error);

    KvoPreferences(const KvoPreferences&) = delete;
    KvoPreferences& operator=(const KvoPreferences&) = delete;

private:
    const KvoJson* find(const QString& key) const;
    void loadFile();
    bool store(const QString& key, KvoJson value);
    // Writes the file with the given keys as they are now in m_values (every key when none).
    bool write(const std::vector<std::string>& changedKeys);
    bool writeAll();
    // Writes the file's values; the caller holds the file's lock.
    static QString writeValues(const QString& filePath, File& file);

    QString m_filePath;
    KvoJson m_values = KvoJson::object();
    QString m_lastError;
    QString m_damagedCopyPath;
    bool m_writable = true;
    // The file's values and its writes, shared with writes on other threads.
    std::shared_ptr<File> m_file;
};
