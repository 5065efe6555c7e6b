#pragma once

#include "store/kvo_special_folders.h"

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <optional>

// The answer of the count-track picker: a chosen file of the built-in folder, or a wish to import
// one from disk.
struct KvoCadenzoPickerResult {
    std::optional<QString> czTrack{}; // "Cadenzo/<file name>"
    bool importRequested = false;
};

// Shows the count-track picker with the given entries; none when it was dismissed.
class KvoCadenzoPicker {
public:
    virtual ~KvoCadenzoPicker() = default;
    virtual QCoro::Task<std::optional<KvoCadenzoPickerResult>>
    pickCadenzoTrack(QList<KvoCadenzoTrackEntry> entries) = 0;
};
