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

// The deepest nesting of arrays and objects a document may have ([[1]] has depth 2). Everything
// the system writes stays far below it; deeper input is unreadable. Every walk over a value
// (copying, comparing, the writers below and the canonical writer) recurses once per level, so
// this limit is also what bounds their stack.
inline constexpr int kvoJsonMaxDepth = 64;

// Parses UTF-8 bytes: the one reader of every document the system takes in (files, packages,
// peers, request bodies). Non-finite numbers that overflow (1e400) are an error, not infinity;
// so is nesting deeper than kvoJsonMaxDepth. Objects are built in time linear in their keys; a
// repeated key keeps its first place and its last value.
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

// The text as a JSON string, or JSON null when there is none.
inline KvoJson kvoTextOrNull(const std::optional<QString>& text) {
    return text ? KvoJson(kvoToUtf8(*text)) : KvoJson(nullptr);
}
inline QString kvoFromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}
