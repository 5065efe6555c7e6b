#pragma once

#include <QString>
#include <QStringList>

// Whether a file may be served or offered to the network: it exists as a file, its canonical path
// (symbolic links resolved) lies inside the canonical form of one of the allowed roots, and its
// extension is on the media whitelist (any case). Track references that come from outside may point
// anywhere; everything that hands a file to a remote or a peer asks this first.
bool kvoMayServeFile(const QString& path, const QStringList& allowedRoots);

// Whether the existing path, symbolic links resolved, is the existing root or lies inside it.
bool kvoIsWithinCanonicalRoot(const QString& path, const QString& root);
