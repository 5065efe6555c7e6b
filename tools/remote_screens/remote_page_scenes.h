#pragma once

#include <QString>
#include <QStringList>

// Renders the remote page's scenes (see remote_page_scenes.cpp) into the folder, those named in
// `only` (a shot's name or a scene's name) or all; returns the number of failures.
int renderRemotePageScenes(const QString& outDir, const QStringList& only);
