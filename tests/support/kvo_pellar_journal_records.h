#pragma once

#include "util/kvo_json.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <vector>

// Every record of the Pellar journal in the given folder, oldest day first and in written order
// within a day; lines that are no JSON are left out.
inline std::vector<KvoJson> kvoPellarJournalRecords(const QString& folderPath) {
    std::vector<KvoJson> records;
    const QDir folder(folderPath);
    for (const QString& name :
         folder.entryList({QStringLiteral("pellar_*.jsonl")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& line : file.readAll().split('\n')) {
            KvoJsonResult record = kvoParseJson(line);
            if (record.ok()) {
                records.push_back(std::move(*record.value));
            }
        }
    }
    return records;
}
