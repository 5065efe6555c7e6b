#pragma once

#include "main/desktop_page_state.h"
#include "util/kvo_lenient.h"

#include <QDir>
#include <QFile>
#include <QList>

// One event the page queued for Pellar.
struct KvoPellarQueued {
    QString type;
    QString teamId;
    KvoJson payload; // null once the event has left the outbox
};

// Every event the page queued, in order: the "created" lines of its Pellar journal, each with the
// payload of its outbox record while that is still there (volume and eight-count events replace
// their predecessors in the outbox, but each keeps its journal line).
inline QList<KvoPellarQueued> kvoPellarQueued(const KorvantoDesktopPageState& page) {
    QList<KvoPellarQueued> queued;
    const QDir folder(page._pellar->_pellarJournalDir());
    for (const QString& name :
         folder.entryList({QStringLiteral("pellar_*.jsonl")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& line : file.readAll().split('\n')) {
            const KvoJsonResult record = kvoParseJson(line);
            if (!record.ok() || kvoReadText(kvoField(*record.value, "status")) != QLatin1String("created")) {
                continue;
            }
            KvoPellarQueued entry{kvoReadText(kvoField(*record.value, "type")),
                                  kvoReadText(kvoField(*record.value, "teamId")), KvoJson()};
            for (const KvoJson& event : page._pellar->_pellarOutbox) {
                if (kvoField(event, "id") == kvoField(*record.value, "eventId")) {
                    entry.payload = kvoField(event, "payload");
                }
            }
            queued.append(entry);
        }
    }
    return queued;
}
