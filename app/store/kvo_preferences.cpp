#include "kvo_preferences.h"

#include "kvo_paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

std::string storedKey(const QString& key) {
    return KvoPreferences::keyPrefix + kvoToUtf8(key);
}

} // namespace

KvoPreferences::KvoPreferences(QString filePath) : m_filePath(std::move(filePath)) {
    reload();
}

KvoPreferences::KvoPreferences() : KvoPreferences(kvoPreferencesFilePath()) {}

void KvoPreferences::reload() {
    m_values = KvoJson::object();
    m_lastError.clear();
    m_writable = true;
    QFile file(m_filePath);
    if (!file.exists()) {
        return;
    }
    QString problem;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
    } else {
        const KvoJsonResult parsed = kvoParseJson(file.readAll());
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
    if (QFile::rename(m_filePath, aside)) {
        m_damagedCopyPath = aside;
        m_lastError = QStringLiteral("Einstellungen beschädigt (") + problem +
                      QStringLiteral("), gesichert als ") + aside;
    } else {
        m_writable = false;
        m_lastError = QStringLiteral("Einstellungen konnten nicht gelesen werden: ") + problem;
    }
}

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

std::optional<QStringList> KvoPreferences::getStringList(const QString& key) const {
    const KvoJson* value = find(key);
    if (!value || !value->is_array()) {
        return std::nullopt;
    }
    QStringList result;
    for (const auto& item : *value) {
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
    if (value->is_number_unsigned() && value->get<quint64>() > static_cast<quint64>(INT64_MAX)) {
        return std::nullopt;
    }
    return value->get<qint64>();
}

std::optional<double> KvoPreferences::getDouble(const QString& key) const {
    const KvoJson* value = find(key);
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
    if (!std::isfinite(value)) {
        m_lastError = QStringLiteral("Ungültige Zahl für ") + key;
        return false;
    }
    return store(key, value);
}

bool KvoPreferences::setStrings(const QList<QPair<QString, QString>>& values) {
    for (const auto& [key, value] : values) {
        m_values[storedKey(key)] = kvoToUtf8(value);
    }
    return write();
}

bool KvoPreferences::remove(const QString& key) {
    if (m_values.erase(storedKey(key)) == 0) {
        return true;
    }
    return write();
}

bool KvoPreferences::clear() {
    m_values = KvoJson::object();
    return write();
}

bool KvoPreferences::store(const QString& key, KvoJson value) {
    m_values[storedKey(key)] = std::move(value);
    return write();
}

bool KvoPreferences::write() {
    if (!m_writable) {
        return false;
    }
    if (m_writesElsewhere > 0) {
        // Written right after the write under way, which would otherwise land over this one.
        m_writeHeld = true;
        return true;
    }
    m_lastError = writeValues(m_filePath, m_values);
    return m_lastError.isEmpty();
}

QString KvoPreferences::writeValues(const QString& filePath, const KvoJson& values) {
    const QFileInfo info(filePath);
    if (!QDir().mkpath(info.absolutePath())) {
        return QStringLiteral("Einstellungsordner konnte nicht angelegt werden: ") + info.absolutePath();
    }
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        return QStringLiteral("Einstellungen konnten nicht gespeichert werden: ") + file.errorString();
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = kvoJsonCompact(values);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        return QStringLiteral("Einstellungen konnten nicht gespeichert werden: ") + file.errorString();
    }
    QFile::setPermissions(filePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return QString();
}

std::optional<KvoPreferences::WriteElsewhere> KvoPreferences::beginWriteElsewhere(const QString& key) {
    if (!m_writable) {
        return std::nullopt;
    }
    WriteElsewhere write{.filePath = m_filePath, .storedKey = storedKey(key), .values = KvoJson::object()};
    for (const auto& [name, value] : m_values.items()) {
        write.values[name] = name == write.storedKey ? KvoJson(nullptr) : value;
    }
    ++m_writesElsewhere;
    return write;
}

QString KvoPreferences::writeElsewhere(WriteElsewhere& write, std::string& text) {
    KvoJson& slot = write.values[write.storedKey];
    slot = std::move(text);
    QString error = writeValues(write.filePath, write.values);
    text = std::move(slot.get_ref<std::string&>());
    slot = nullptr;
    return error;
}

bool KvoPreferences::finishWriteElsewhere(const QString& key, std::optional<std::string> text,
                                         const QString& error) {
    if (text) {
        m_values[storedKey(key)] = std::move(*text);
    }
    m_writesElsewhere = std::max(0, m_writesElsewhere - 1);
    m_lastError = error;
    if (m_writesElsewhere == 0 && std::exchange(m_writeHeld, false)) {
        // The held changes, and the text again when its own write failed.
        return write() && error.isEmpty();
    }
    return error.isEmpty();
}
