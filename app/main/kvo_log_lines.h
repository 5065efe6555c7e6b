#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// How many log lines the page keeps.
inline constexpr int kvoLogLineLimit = 500;

// "[HH:mm:ss] text" with the local time of the given moment (microseconds since the epoch); the text
// on one line (kvoOneLineText).
QString kvoFormatLogLine(std::int64_t micros, const QString& text);

// Appends the line and drops the oldest lines beyond the limit.
void kvoAppendLogLine(QStringList& lines, const QString& line, int limit = kvoLogLineLimit);
