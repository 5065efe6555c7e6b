#pragma once

#include "store/kvo_cadenzo_picker.h"

#include <QList>

#include <functional>
#include <optional>

// Answers every count-track picker with a fixed result and remembers what it was offered.
class KvoAnsweringCadenzoPicker final : public KvoCadenzoPicker {
public:
    QCoro::Task<std::optional<KvoCadenzoPickerResult>>
    pickCadenzoTrack(QList<KvoCadenzoTrackEntry> entries) override {
        offered = entries;
        ++opened;
        if (whileOpen) {
            whileOpen();
        }
        std::optional<KvoCadenzoPickerResult> result = answer; // co_return of a member would move it
        co_return result;
    }
    std::optional<KvoCadenzoPickerResult> answer;
    // Runs while the picker is open, before it answers: what happens meanwhile elsewhere.
    std::function<void()> whileOpen;
    QList<KvoCadenzoTrackEntry> offered;
    int opened = 0;
};
