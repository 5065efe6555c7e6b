#pragma once

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QString>
#include <QStringList>

// What the package tests look at: the files below a folder, and an archive as unzip reads it.

// Every file below the folder (hidden ones too), relative, sorted.
inline QStringList kvoFilesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(QDir(folder).relativeFilePath(it.next()));
    }
    files.sort();
    return files;
}

// unzip's output for the arguments.
inline QByteArray kvoUnzipOutput(const QStringList& arguments) {
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), arguments);
    unzip.waitForFinished(30000);
    return unzip.readAllStandardOutput();
}

// The entry names in archive order (unzip -Z1).
inline QStringList kvoUnzipNames(const QString& zip) {
    return QString::fromUtf8(kvoUnzipOutput({QStringLiteral("-Z1"), zip}))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
