#pragma once

// Reads a Content-Disposition value the way a browser does: the disposition type, then
// parameters separated by ";" outside quoted strings, quoted values with backslash escapes. A
// file name that smuggles in a parameter shows up here as a second parameter.

#include <QByteArray>
#include <QList>
#include <QPair>

struct KvoContentDisposition {
    QByteArray type;
    QList<QPair<QByteArray, QByteArray>> parameters; // names in lower case, values unquoted
};

inline KvoContentDisposition kvoParseContentDisposition(const QByteArray& value) {
    QList<QByteArray> parts;
    QByteArray part;
    bool quoted = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value.at(i);
        if (quoted && c == '\\' && i + 1 < value.size()) {
            part += c;
            part += value.at(++i);
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
        }
        if (c == ';' && !quoted) {
            parts.append(part.trimmed());
            part.clear();
            continue;
        }
        part += c;
    }
    parts.append(part.trimmed());

    KvoContentDisposition result;
    result.type = parts.takeFirst().toLower();
    for (const QByteArray& parameter : parts) {
        const qsizetype equals = parameter.indexOf('=');
        QByteArray name = (equals < 0 ? parameter : parameter.left(equals)).trimmed().toLower();
        QByteArray raw = equals < 0 ? QByteArray() : parameter.mid(equals + 1).trimmed();
        QByteArray unquoted;
        if (raw.size() >= 2 && raw.startsWith('"') && raw.endsWith('"')) {
            raw = raw.mid(1, raw.size() - 2);
            for (qsizetype i = 0; i < raw.size(); ++i) {
                unquoted += raw.at(i) == '\\' && i + 1 < raw.size() ? raw.at(++i) : raw.at(i);
            }
        } else {
            unquoted = raw;
        }
        result.parameters.append({name, unquoted});
    }
    return result;
}
