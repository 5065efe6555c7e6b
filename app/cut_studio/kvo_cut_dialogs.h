#pragma once

#include <qcorotask.h>

#include <optional>

// The cut studio's confirmation dialog, shown without blocking; the page holds one of these and
// tests answer with fakes.
class KvoCutDialogs {
public:
    virtual ~KvoCutDialogs() = default;
    // "Cut löschen?": true for "Löschen", false for "Abbrechen", none when dismissed (a tap
    // outside, Escape) or when the dialog cannot be shown.
    virtual QCoro::Task<std::optional<bool>> confirmCutDelete() = 0;
};
