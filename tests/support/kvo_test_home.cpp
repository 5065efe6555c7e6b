/*
 * Redirects the per-user folders through process-wide environment variables, so it must run before
 * anything reads them.
 */
#include "kvo_test_home.h"

#include <QTemporaryDir>

void kvoUseTemporaryHome(const QTemporaryDir& home) {
    qputenv("APPDATA", (home.path() + QStringLiteral("/roaming")).toUtf8());
    qputenv("LOCALAPPDATA", (home.path() + QStringLiteral("/local")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
}
