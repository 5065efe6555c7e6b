/*
 * Keeps preferences as one JSON object in a file, and lets another thread write one large text
 * without holding up the owner. m_values is what the owner reads and changes; File holds the
 * values meant for disk, shared under a mutex. Setters change m_values first, then carry the
 * changed keys into File and write the file whole. A write elsewhere runs in three steps:
 * beginWriteElsewhere notes the key's change count, writeElsewhere stores the text if that count
 * still holds, and finishWriteElsewhere brings it into m_values.
 */
#include "kvo_preferences.h"

#include "kvo_paths.h"
#include "util/kvo_json_out.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>

namespace {

// Entries in the file without this prefix cannot be reached by key and are left out of keys(), yet
// ordinary writes keep them.
std::string storedKey(const QString& key) {
    return KvoPreferences::keyPrefix + kvoToUtf8(key);
}

// A text of megabytes (the saved state) is written into the room of the text it replaces, so a
// store of it takes no new memory.
void assignText(KvoJson& target, std::string_view text) {
    if (target.is_string()) {
        target.get_ref<std::string&>().assign(text);
    } else {
        target = std::string(text);
    }
}

void assignValue(KvoJson& target, const KvoJson& value) {
    if (value.is_string()) {
        assignText(target, value.get_ref<const std::string&>());
    } else {
        target = value;
    }
}

} // namespace

// Held by shared pointer, also from each WriteElsewhere, so a write under way still has its mutex
// and values if the preferences object goes first. Every member is to be used with the mutex held.
struct KvoPreferences::File {
    std::mutex mutex;
    // What the next write puts in the file: the owner's values, with the texts written elsewhere
    // that the owner has not taken yet.
    KvoJson values = KvoJson::object();
    // How often the owner changed each key; resets count for every key.
    std::map<std::string, quint64> keyChanges;
    quint64 resets = 0;
    // The file's bytes as last written: their room is used again by the next write.
    std::string bytes;

    // The sum grows with a change of this key and with a reset, so comparing two sums shows both.
    // A key changed twice after one reset gives 3, a key not changed since gives 1. The caller
    // holds the mutex.
    quint64 changesOf(const std::string& key) const {
        const auto it = keyChanges.find(key);
        return resets + (it == keyChanges.end() ? 0 : it->second);
    }
};

KvoPreferences::KvoPreferences(QString filePath)
    : m_filePath(std::move(filePath)), m_file(std::make_shared<File>()) {
    reload();
}

KvoPreferences::KvoPreferences() : KvoPreferences(kvoPreferencesFilePath()) {}

// Empties m_values before loading, because loadFile leaves it alone when there is no file.
// Counting a reset afterwards makes writes begun earlier outdated for every key.
void KvoPreferences::reload() {
    m_values = KvoJson::object();
    m_lastError.clear();
    m_writable = true;
    loadFile();
    const std::lock_guard lock(m_file->mutex);
    m_file->values = m_values;
    ++m_file->resets;
}

void KvoPreferences::loadFile() {
    QFile file(m_filePath);
    if (!file.exists()) {
        return;
    }
    QString problem;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
    } else {
        const KvoJsonResult parsed = kvoParseJson(file.readAll());
        // Closed before the rename below, which Windows refuses for a file that is still open.
        file.close();
        if (parsed.ok() && parsed.value->is_object()) {
            m_values = *parsed.value;
            return;
        }
        problem = parsed.ok() ? QStringLiteral("kein JSON-Objekt") : parsed.error;
    }
    // Keep the damaged file for inspection; never write over it unread.
    const QString aside = m_filePath + QStringLiteral(".damaged-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    // After a successful rename the path is free, so the preferences start empty and may be
    // written.
    if (QFile::rename(m_filePath, aside)) {
        m_damagedCopyPath = aside;
        m_lastError = QStringLiteral("Einstellungen beschädigt (") + problem +
                      QStringLiteral("), gesichert als ") + aside;
    } else {
        // The unread file is still in place, so writing is switched off. Setters then change the
        // values in memory but return false.
        m_writable = false;
        m_lastError = QStringLiteral("Einstellungen konnten nicht gelesen werden: ") + problem;
    }
}

// Points into m_values, so the result holds just until the entry is changed or removed or the
// values are reloaded or cleared.
const KvoJson* KvoPreferences::find(const QString& key) const {
    const auto it = m_values.find(storedKey(key));
    return it == m_values.end() ? nullptr : &*it;
}

bool KvoPreferences::contains(const QString& key) const {
    return find(key) != nullptr;
}

QStringList KvoPreferences::keys() const {
    QStringList result;
    const std::string prefix = keyPrefix;
    for (const auto& [key, value] : m_values.items()) {
        if (key.rfind(prefix, 0) == 0) {
            result << kvoFromUtf8(key.substr(prefix.size()));
        }
    }
    return result;
}

std::optional<QString> KvoPreferences::getString(const QString& key) const {
    const KvoJson* value = find(key);
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    return kvoFromUtf8(value->get_ref<const std::string&>());
}

// Gives a view of the stored text without copying it, which suits a text of megabytes. The view
// ends with the next change of that value.
std::optional<std::string_view> KvoPreferences::getUtf8(const QString& key) const {
    const KvoJson* value = find(key);
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    return std::string_view(value->get_ref<const std::string&>());
}

std::optional<QStringList> KvoPreferences::getStringList(const QString& key) const {
    const KvoJson* value = find(key);
    if (!value || !value->is_array()) {
        return std::nullopt;
    }
    QStringList result;
    for (const auto& item : *value) {
        // One item of another type makes the whole list count as absent; no shortened list is
        // returned.
        if (!item.is_string()) {
            return std::nullopt;
        }
        result << kvoFromUtf8(item.get_ref<const std::string&>());
    }
    return result;
}

std::optional<bool> KvoPreferences::getBool(const QString& key) const {
    const KvoJson* value = find(key);
    if (!value || !value->is_boolean()) {
        return std::nullopt;
    }
    return value->get<bool>();
}

std::optional<qint64> KvoPreferences::getInt(const QString& key) const {
    const KvoJson* value = find(key);
    if (!value || !value->is_number_integer()) {
        return std::nullopt;
    }
    // Numbers above INT64_MAX would turn negative in a qint64: 9223372036854775808 gives nothing,
    // 9223372036854775807 is returned.
    if (value->is_number_unsigned() && value->get<quint64>() > static_cast<quint64>(INT64_MAX)) {
        return std::nullopt;
    }
    return value->get<qint64>();
}

std::optional<double> KvoPreferences::getDouble(const QString& key) const {
    const KvoJson* value = find(key);
    // Whole numbers are accepted too, so a stored 3 reads as 3.0, while getInt gives nothing for a
    // stored 3.0.
    if (!value || !value->is_number()) {
        return std::nullopt;
    }
    const double number = value->get<double>();
    if (!std::isfinite(number)) {
        return std::nullopt;
    }
    return number;
}

bool KvoPreferences::setString(const QString& key, const QString& value) {
    return store(key, kvoToUtf8(value));
}

bool KvoPreferences::setStringList(const QString& key, const QStringList& value) {
    KvoJson list = KvoJson::array();
    for (const QString& item : value) {
        list.push_back(kvoToUtf8(item));
    }
    return store(key, std::move(list));
}

bool KvoPreferences::setBool(const QString& key, bool value) {
    return store(key, value);
}

bool KvoPreferences::setInt(const QString& key, qint64 value) {
    return store(key, value);
}

bool KvoPreferences::setDouble(const QString& key, double value) {
    // JSON has no form for infinity or NaN. Refused before store is called, so the earlier value
    // stays in memory and on disk.
    if (!std::isfinite(value)) {
        m_lastError = QStringLiteral("Ungültige Zahl für ") + key;
        return false;
    }
    return store(key, value);
}

// Sets all pairs in memory and writes the file once, so they reach the disk together or not at
// all. With a key given twice, the later value wins.
bool KvoPreferences::setStrings(const QList<QPair<QString, QString>>& values) {
    std::vector<std::string> changed;
    for (const auto& [key, value] : values) {
        changed.push_back(storedKey(key));
        m_values[changed.back()] = kvoToUtf8(value);
    }
    return write(changed);
}

bool KvoPreferences::setUtf8Strings(const std::vector<std::pair<QString, std::string_view>>& values) {
    std::vector<std::string> changed;
    for (const auto& [key, value] : values) {
        changed.push_back(storedKey(key));
        assignText(m_values[changed.back()], value);
    }
    return write(changed);
}

bool KvoPreferences::remove(const QString& key) {
    const std::string stored = storedKey(key);
    // Removing a key that is not there counts as success and writes nothing.
    if (m_values.erase(stored) == 0) {
        return true;
    }
    return write({stored});
}

bool KvoPreferences::clear() {
    m_values = KvoJson::object();
    return writeAll();
}

// The new value stays in memory even when the write fails; false says that the file does not have
// it yet.
bool KvoPreferences::store(const QString& key, KvoJson value) {
    const std::string stored = storedKey(key);
    m_values[stored] = std::move(value);
    return write({stored});
}

bool KvoPreferences::write(const std::vector<std::string>& changedKeys) {
    // Waits for a write elsewhere under way: the file is written once that one is done, with it.
    const std::lock_guard lock(m_file->mutex);
    // Carries over the changed keys alone. File may hold a text written elsewhere that m_values
    // does not have yet, and copying all of m_values would put the old text back. A key missing
    // from m_values was removed by the caller.
    for (const std::string& key : changedKeys) {
        const auto it = m_values.find(key);
        if (it == m_values.end()) {
            m_file->values.erase(key);
        } else {
            assignValue(m_file->values[key], *it);
        }
        // Counts even when the new value equals the old one, so a write elsewhere begun before
        // this still gives way.
        ++m_file->keyChanges[key];
    }
    if (!m_writable) {
        return false;
    }
    m_lastError = writeValues(m_filePath, *m_file);
    return m_lastError.isEmpty();
}

bool KvoPreferences::writeAll() {
    const std::lock_guard lock(m_file->mutex);
    m_file->values = m_values;
    // All values were replaced, so a write elsewhere begun before this must not bring its text
    // back, whichever key it has.
    ++m_file->resets;
    if (!m_writable) {
        return false;
    }
    m_lastError = writeValues(m_filePath, *m_file);
    return m_lastError.isEmpty();
}

// Both the owner's writes and writeElsewhere end here, with the mutex held by the caller.
// QSaveFile fills a temporary file and swaps it in at commit, so a failure before that leaves the
// previous file whole. An empty result means success.
QString KvoPreferences::writeValues(const QString& filePath, File& stored) {
    const QFileInfo info(filePath);
    if (!QDir().mkpath(info.absolutePath())) {
        return QStringLiteral("Einstellungsordner konnte nicht angelegt werden: ") + info.absolutePath();
    }
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        return QStringLiteral("Einstellungen konnten nicht gespeichert werden: ") + file.errorString();
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    std::string& bytes = stored.bytes;
    bytes.clear();
    kvoAppendJson(bytes, stored.values, -1, 0);
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(bytes.data(), size) != size || !file.commit()) {
        return QStringLiteral("Einstellungen konnten nicht gespeichert werden: ") + file.errorString();
    }
    QFile::setPermissions(filePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return QString();
}

std::optional<KvoPreferences::WriteElsewhere> KvoPreferences::beginWriteElsewhere(const QString& key) {
    // After a damaged file could not be set aside, no write may start, here as in the setters.
    if (!m_writable) {
        return std::nullopt;
    }
    WriteElsewhere write{.filePath = m_filePath, .storedKey = storedKey(key), .file = m_file};
    const std::lock_guard lock(m_file->mutex);
    // Taken before the worker starts: an owner's change from here on makes the sums differ, say 3
    // at the start and 4 later, and the worker's text is dropped.
    write.keyChangesAtBegin = m_file->changesOf(write.storedKey);
    return write;
}

QString KvoPreferences::writeElsewhere(const WriteElsewhere& write, std::string& text) {
    File& file = *write.file;
    const std::lock_guard lock(file.mutex);
    if (file.changesOf(write.storedKey) != write.keyChangesAtBegin) {
        // The owner set the key after this write began: its value is the newer one.
        text.clear();
        return QString();
    }
    // The file keeps the text for the writes that follow until the owner takes it.
    assignText(file.values[write.storedKey], text);
    // If this fails, the text is still in the shared values, so the owner's next write puts it on
    // disk.
    return writeValues(write.filePath, file);
}

bool KvoPreferences::finishWriteElsewhere(const WriteElsewhere& write, std::optional<std::string_view> text,
                                          const QString& error) {
    // Without a text just the error is recorded and m_values stays as it was.
    if (text) {
        const std::lock_guard lock(m_file->mutex);
        // A value the owner set meanwhile stays.
        if (m_file->changesOf(write.storedKey) == write.keyChangesAtBegin) {
            // Changes m_values directly instead of calling store: writeElsewhere has already put
            // the text into the shared values, so no second write is needed.
            assignText(m_values[write.storedKey], *text);
        }
    }
    m_lastError = error;
    return error.isEmpty();
}
