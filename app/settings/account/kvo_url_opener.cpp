/*
 * Passes the address to Qt's desktop services and returns their answer.
 */
#include "kvo_url_opener.h"

#include <QDesktopServices>

bool KvoDesktopUrlOpener::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}
