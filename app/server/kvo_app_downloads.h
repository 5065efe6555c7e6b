#pragma once

// The app packages the host offers for download: the Linux package search, the download answers
// and the German update page.

#include "kvo_http_server_response.h"

#include <QString>

#include <optional>

// The Linux package: KVO_LINUX_DEB_PATH (envPath) when it names an existing file; otherwise the
// newest file named "korvanto_*.deb" directly in <workingDir>/build/deb or
// <home>/Schreibtisch/KVO Mirel version/kvo_app/build/deb.
std::optional<QString> kvoLinuxDebFile(const QString& envPath, const QString& workingDir,
                                       const QString& home);

// The file as a download: no caching, saved under fileName. Throws when the file cannot be
// opened (the router's error answer).
KvoHttpServerResponse kvoDownloadResponse(const QString& path, const QByteArray& contentType,
                                          const QString& fileName);

// The update page for a visitor with this user agent: the Linux package first for Linux visitors
// when there is one, else the remote app; the other package as an alternative link.
QByteArray kvoRemoteUpdatePageHtml(const std::optional<QString>& apkFile,
                                   const std::optional<QString>& debFile, const QByteArray& userAgent);
