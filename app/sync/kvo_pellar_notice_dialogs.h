#pragma once

#include "kvo_pellar_notice.h"

#include <QString>

#include <qcorotask.h>

#include <optional>

// The Pellar notice and song-offer dialogs, shown without blocking. The page holds one; tests
// answer with fakes.
class KvoPellarNoticeDialogs {
public:
    virtual ~KvoPellarNoticeDialogs() = default;
    // The modal offer dialog; none when it was closed without a choice.
    virtual QCoro::Task<std::optional<KvoPellarSongChoice>>
    askSongOffers(KvoPellarSongOfferContent content) = 0;
    // The notice dialog; completes when "Schließen" closed it.
    virtual QCoro::Task<> showNotice(QString title, QString message) = 0;
};
