/*
 * Reads one folder with std::filesystem and turns its entries into Qt names with type flags.
 */
#include "kvo_directory_listing.h"

#include "kvo_store_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

std::optional<QList<KvoDirEntry>> kvoListDirectory(const QString& folder) {
    if (!QFileInfo(folder).isDir()) {
        return std::nullopt;
    }
    const std::filesystem::path native(QFile::encodeName(folder).toStdString());
    std::error_code error;
    std::filesystem::directory_iterator it(native, error);
    QList<KvoDirEntry> entries;
    const QDir dir(folder);
    // Opening and each step report through the same error code; a failure midway ends the loop,
    // and the throw below discards the entries gathered so far.
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const QString name = QFile::decodeName(QByteArray::fromStdString(it->path().filename().string()));
        // QFileInfo follows links: a link to a folder counts as a folder.
        const QFileInfo info(dir.filePath(name));
        entries.append(KvoDirEntry{info.filePath(), name, info.isDir(), info.isFile()});
    }
    if (error) {
        throw KvoStoreError(QStringLiteral("Ordner konnte nicht gelesen werden: ") + folder +
                            QStringLiteral(" (") + QString::fromStdString(error.message()) +
                            QLatin1Char(')'));
    }
    return entries;
}
