#pragma once

#include <QString>
#include <QStringList>

// The names of the scenes' shots ("page-<scene>-<width>x<height>"), in the order they are rendered.
QStringList remotePageShotNames();

// Whether name picks shots of the scenes: a shot's name or a scene's name (all its sizes).
bool remotePageScenesKnow(const QString& name);

// Renders the remote page's scenes (see remote_page_scenes.cpp) into the folder, those named in
// `only` (a shot's name or a scene's name) or all; returns the number of failures.
int renderRemotePageScenes(const QString& outDir, const QStringList& only);
