#pragma once

#include "kvo_account_records.h"

#include <QString>

#include <optional>

// The states the account pill shows.
enum class KvoAccountPillState { checking, signedOut, signedIn, signedInOffline, unavailable };

// How the account pill looks in a state: label, tooltip, icon, colour, the short label of the
// compact pill and the card's action word. German in both languages.
struct KvoAccountStatusAppearance {
    QString label;
    QString tooltip;
    QString icon;
    QString color;
    QString compactLabel;
    QString action;
    bool operator==(const KvoAccountStatusAppearance&) const = default;
};

// `message` is the unavailable state's reason, `displayName` and `email` the signed-in account's.
KvoAccountStatusAppearance kvoAccountStatusAppearance(KvoAccountPillState state, const QString& message = {},
                                                      const QString& displayName = {},
                                                      const QString& email = {});

// The pill's state for a snapshot; none is still checking.
KvoAccountPillState kvoAccountPillState(const std::optional<KvoAccountSnapshot>& snapshot);
// The appearance of a snapshot (none: still checking).
KvoAccountStatusAppearance kvoAccountStatusAppearance(const std::optional<KvoAccountSnapshot>& snapshot);
// Whether the pill form may collapse to its icon: signed in and online only.
bool kvoAccountPillCollapsible(const std::optional<KvoAccountSnapshot>& snapshot);
