#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One entry of a folder listing.
struct KvoDirEntry {
    QString path; // the folder's path joined with the name
    QString name;
    bool isDir = false;
    bool isFile = false;
};

// Lists a folder, not recursively, in the order the file system delivers its entries ("." and ".."
// left out). None when no folder exists at the path; throws KvoStoreError when the folder exists
// but cannot be read.
using KvoDirectoryLister = std::function<std::optional<QList<KvoDirEntry>>(const QString& folder)>;

// The file system's lister.
std::optional<QList<KvoDirEntry>> kvoListDirectory(const QString& folder);
