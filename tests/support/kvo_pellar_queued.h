#pragma once

#include "kvo_pellar_journal_records.h"
#include "main/desktop_page_state.h"
#include "sync/kvo_pellar_sync.h"
#include "util/kvo_lenient.h"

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
    for (const KvoJson& record : kvoPellarJournalRecords(page._pellar->_pellarJournalDir())) {
        if (kvoReadText(kvoField(record, "status")) != QLatin1String("created")) {
            continue;
        }
        KvoPellarQueued entry{kvoReadText(kvoField(record, "type")), kvoReadText(kvoField(record, "teamId")),
                              KvoJson()};
        for (const KvoJson& event : page._pellar->_pellarOutbox) {
            if (kvoField(event, "id") == kvoField(record, "eventId")) {
                entry.payload = kvoField(event, "payload");
            }
        }
        queued.append(entry);
    }
    return queued;
}
