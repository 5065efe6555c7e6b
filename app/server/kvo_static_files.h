#pragma once

#include "kvo_http_server_response.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The two folders static requests are served from.
struct KvoStaticRoots {
    QString libraryRoot; // the local library folder ("library" under the data root)
    QString runtimeDir;  // the runtime folder (korvanto_runtime) with the web remote page; may be empty
};

// The library folder under the data root and the runtime folder found beside the program or the
// working folder.
KvoStaticRoots kvoDefaultStaticRoots();

// The content type of a path by its extension in lower case (audio: application/octet-stream).
QByteArray kvoContentTypeForAsset(const QString& path);

// Whether a decoded path starts with one of the library-root folders ("/Teams/", "/teams/",
// "/Cadenzo/", "/Sally/", "/Tabata/", "/TeamIcons/").
bool kvoIsLibraryRootRequest(const QString& decodedPath);

// A "/"-separated absolute path with "." and ".." resolved and repeated "/" collapsed.
QByteArray kvoNormalizeUrlPath(const QByteArray& path);

// Percent-decodes a path; a malformed escape or bytes that are not UTF-8 throw std::runtime_error.
QString kvoDecodeUrlPath(const QByteArray& path);

// A request path that names a file of the runtime folder by its key ("/intro.mp4" for
// "static/media/intro.mp4"). Every key names a file the runtime folder ships.
struct KvoRuntimeShortName {
    QByteArray path;
    QString key;
};
const QList<KvoRuntimeShortName>& kvoRuntimeShortNames();

// The file that a request path (still percent-encoded) serves as a static file, or nullopt:
// 1. the path is normalised and then decoded; ".." in either form, an encoded "/" or "\", and
//    control characters serve nothing;
// 2. "/library/<rest>" and the library-root folders ("/Teams/<rest>" ...) are looked up in the
//    library folder (media files only);
// 3. otherwise, and when not found there, the runtime folder: the short names above name its
//    static files, "/static/..." and "/library/..." are taken as they are, a library-root folder
//    is looked up under its "library" folder.
// Every lookup goes through kvoServedFilePath, so nothing outside the two folders is served.
std::optional<QString> kvoStaticFileFor(const QByteArray& encodedPath, const KvoStaticRoots& roots);

// A file of the runtime folder by its key relative to that folder ("templates/index.html").
std::optional<QString> kvoRuntimeAssetFile(const QString& runtimeDir, const QString& key);

// Marks a library or runtime file so that a browser never runs it as a page of this host (a
// package may bring an SVG or other file with a script) and takes its content type as given:
// Content-Security-Policy "sandbox; default-src 'none'" and X-Content-Type-Options "nosniff".
void kvoAddStaticFileHeaders(KvoHttpServerResponse& response);
