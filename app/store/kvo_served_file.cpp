#include "kvo_served_file.h"

#include "kvo_library_paths.h"

#include <QFileInfo>

bool kvoIsWithinCanonicalRoot(const QString& path, const QString& root) {
    if (path.isEmpty() || root.isEmpty()) {
        return false;
    }
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalPath.isEmpty() || canonicalRoot.isEmpty()) {
        return false;
    }
    if (canonicalPath == canonicalRoot) {
        return true;
    }
    const QString prefix = canonicalRoot.endsWith(QLatin1Char('/')) ? canonicalRoot : canonicalRoot + QLatin1Char('/');
    return canonicalPath.startsWith(prefix);
}

bool kvoMayServeFile(const QString& path, const QStringList& allowedRoots) {
    const QFileInfo info(path);
    if (!info.isFile()) {
        return false;
    }
    // The extension of the file that is actually read, not of a link's name.
    const QString canonical = info.canonicalFilePath();
    if (!kvoIsExportableMediaPath(canonical) || !kvoIsExportableMediaPath(path)) {
        return false;
    }
    for (const QString& root : allowedRoots) {
        if (QFileInfo(root).isDir() && kvoIsWithinCanonicalRoot(canonical, root)) {
            return true;
        }
    }
    return false;
}
