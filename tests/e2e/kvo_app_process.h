#pragma once

// Starting the built program headless for the end-to-end tests: a fresh home with player mode in
// its preferences, the host server on loopback and a port that was free a moment ago.

#include "kvo_app_environment.h"

#include <gtest/gtest.h>

inline void kvoWriteTestFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Player mode in the home's preferences, so the program starts as a host.
inline void kvoWritePlayerModePreferences(const QTemporaryDir& home) {
    kvoWriteTestFile(home.filePath(QStringLiteral("roaming/trelmon/kvo_app/kvo_preferences.json")),
                     R"({"mirel.kvo_app_mode":"player"})");
}
