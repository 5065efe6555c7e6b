/*
 * Creates a missing folder, then queries its volume afresh on each call, caching nothing.
 */
#include "kvo_free_space.h"

#include <QDir>
#include <QStorageInfo>

std::int64_t kvoFreeBytesOf(const QString& folder) {
    QDir().mkpath(folder);
    const QStorageInfo storage(folder);
    return storage.isValid() ? storage.bytesAvailable() : 0;
}
