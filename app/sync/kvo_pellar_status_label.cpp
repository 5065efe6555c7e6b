/*
 * Looks up the German label of a Pellar status text and tells which statuses count as connected or
 * are shown, by exact comparison that respects case.
 */
#include "kvo_pellar_status_label.h"

#include <array>
#include <utility>

QString kvoPellarStatusLabel(const QString& status) {
    static const std::array<std::pair<const char*, const char*>, 9> labels{{
        {"Synchronisiere...", "Pellar überträgt Daten"},
        {"Synchron", "Pellar synchron"},
        {"Bereit", "Pellar verbunden"},
        {"Entscheidung offen", "Pellar: Entscheidung offen"},
        {"Teilweise erreichbar", "Pellar teilweise verbunden"},
        {"Warteschlange", "Pellar wartet auf Übertragung"},
        {"Suche...", "Pellar sucht Server"},
        {"Suche pausiert", "Pellar wartet auf Playback-Ende"},
        {"Nicht erreichbar", "Pellar nicht erreichbar"},
    }};
    for (const auto& [text, label] : labels) {
        // Both columns are decoded as UTF-8, so a status value with an umlaut could be added to
        // the table and would still match.
        if (status == QString::fromUtf8(text)) {
            return QString::fromUtf8(label);
        }
    }
    // An empty status counts as disconnected; without this check it would end as a bare "Pellar: "
    // below.
    if (status.isEmpty() || status == QStringLiteral("Nicht verbunden")) {
        return QStringLiteral("Pellar getrennt");
    }
    return QStringLiteral("Pellar: ") + status;
}

bool kvoPellarStatusConnected(const QString& status) {
    return status == QStringLiteral("Synchron") || status == QStringLiteral("Bereit") ||
           status == QStringLiteral("Synchronisiere...");
}

// An open decision is shown although it does not count as connected, so the two checks must stay
// separate.
bool kvoShouldShowPellarMainStatus(const QString& status) {
    return kvoPellarStatusConnected(status) || status == QStringLiteral("Entscheidung offen");
}
