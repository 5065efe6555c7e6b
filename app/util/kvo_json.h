#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// One JSON document type for everything that is written or compared: key order and the
// integer/real distinction are kept as read.
using KvoJson = nlohmann::ordered_json;

// Result of reading a document: either a value or a readable error; reading never throws.
struct KvoJsonResult {
    std::optional<KvoJson> value;
    QString error;

    bool ok() const { return value.has_value(); }
};

// Parses UTF-8 bytes. Non-finite numbers that overflow (1e400) are an error, not infinity.
KvoJsonResult kvoParseJson(const QByteArray& bytes);

// Reads and parses a whole file; a missing or unreadable file is an error value.
KvoJsonResult kvoReadJsonFile(const QString& path);

// Compact form: no blanks at all ({"a":1,"b":[1,2]}).
QByteArray kvoJsonCompact(const KvoJson& value);

// Indented by two spaces, key order kept.
QByteArray kvoJsonIndented(const KvoJson& value);

// The edges between the model's QString and the UTF-8 text in documents.
inline std::string kvoToUtf8(const QString& text) {
    return text.toStdString();
}
inline QString kvoFromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}
