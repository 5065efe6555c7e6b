#pragma once

#include "store/kvo_cadenzo_picker.h"

#include <QList>

#include <optional>

// Answers every count-track picker with a fixed result and remembers what it was offered.
class KvoAnsweringCadenzoPicker final : public KvoCadenzoPicker {
public:
    QCoro::Task<std::optional<KvoCadenzoPickerResult>>
    pickCadenzoTrack(QList<KvoCadenzoTrackEntry> entries) override {
        offered = entries;
        ++opened;
        std::optional<KvoCadenzoPickerResult> result = answer; // co_return of a member would move it
        co_return result;
    }
    std::optional<KvoCadenzoPickerResult> answer;
    QList<KvoCadenzoTrackEntry> offered;
    int opened = 0;
};
