/*
 * Turns Pellar status texts into labels, decides which of them count as connected or are shown,
 * and picks the heartbeat's status from its counts. The texts themselves are the values compared,
 * exactly and with case. A verdict changed here must therefore change in the label table and the
 * connected check as well.
 */
#include "kvo_pellar_status.h"

#include <array>
#include <utility>

QString kvoPellarStatusLabel(const QString& status) {
    static const std::array<std::pair<const char*, const char*>, 9> labels = {{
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
    for (const auto& [value, label] : labels) {
        // The status values are plain ASCII, so a Latin-1 comparison is enough; the labels contain
        // umlauts and need UTF-8 decoding.
        if (status == QLatin1String(value)) {
            return QString::fromUtf8(label);
        }
    }
    if (status.isEmpty() || status == QLatin1String("Nicht verbunden")) {
        return QStringLiteral("Pellar getrennt");
    }
    // Texts outside the table stay readable: "Adresse ungültig" becomes "Pellar: Adresse
    // ungültig".
    return QStringLiteral("Pellar: ") + status;
}

bool kvoPellarStatusConnected(const QString& status) {
    return status == QLatin1String("Synchron") || status == QLatin1String("Bereit") ||
           status == QLatin1String("Synchronisiere...");
}

bool shouldShowPellarMainStatus(const QString& status) {
    return kvoPellarStatusConnected(status) || status == QLatin1String("Entscheidung offen");
}

// The first matching check wins, so waiting events outrank missing peers: 2 of 3 reachable with a
// filled outbox gives "Warteschlange". No peers at all means reachable is 0 and gives "Nicht
// erreichbar".
QString kvoPellarHeartbeatVerdict(int reachable, int peers, bool outboxEmpty, bool everSynced) {
    if (reachable == 0) {
        return QStringLiteral("Nicht erreichbar");
    }
    if (!outboxEmpty) {
        return QStringLiteral("Warteschlange");
    }
    if (reachable < peers) {
        return QStringLiteral("Teilweise erreichbar");
    }
    return everSynced ? QStringLiteral("Synchron") : QStringLiteral("Bereit");
}
