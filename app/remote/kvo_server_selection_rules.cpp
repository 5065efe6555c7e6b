/*
 * Search results are folded one at a time into a list that holds a host once, by server id or by
 * URI, and that list is then turned into the tiles of the switch page. The current host's URI
 * steers both steps: it decides which address of an id survives the merge and which entry becomes
 * the first tile. The functions keep no state, so the caller owns the list and the tiles can be
 * rebuilt after each find or connection change.
 */
#include "kvo_server_selection_rules.h"

#include "kvo_remote_mirror.h"

#include <algorithm>

void kvoMergeFoundServer(KvoFoundServers& found, const KvoRemoteServer& server, const QUrl& currentUri) {
    // A host without an id skips this block and is matched by its URI alone.
    if (!server.pellarServerId.isEmpty()) {
        bool sameId = false;
        bool currentHasIt = false;
        for (const KvoRemoteServer& entry : found) {
            if (entry.pellarServerId == server.pellarServerId) {
                sameId = true;
                currentHasIt = currentHasIt || entry.uri == currentUri;
            }
        }
        // Checked before the removal below, so a later find under another address can't push out
        // the address in use.
        if (currentHasIt) {
            return;
        }
        if (sameId && server.uri != currentUri) {
            return;
        }
        // Only the current address can still remove something here. With id X stored under P and Q
        // and a find of X under the current address R, both P and Q go and R is appended at the
        // end.
        found.removeIf([&server](const KvoRemoteServer& entry) {
            return entry.pellarServerId == server.pellarServerId;
        });
    }
    // A URI can come back with a different id or none; overwriting its entry keeps the list at one
    // entry per URI.
    for (KvoRemoteServer& entry : found) {
        if (entry.uri == server.uri) {
            entry = server;
            return;
        }
    }
    found.append(server);
}

QList<KvoServerTile> kvoServerSelectionTiles(const KvoFoundServers& found, const KvoRemoteServer& current,
                                             bool connected) {
    // Starts from the caller's own record, so the current host gets a tile even when the search
    // did not find it.
    KvoServerTile first{current, KvoServerTileStatus::lastConnected, true};
    for (const KvoRemoteServer& entry : found) {
        if (entry.uri == current.uri) {
            first.server = entry;
            first.status = KvoServerTileStatus::available;
        }
    }
    // Comes after the loop because an open connection outranks both other states.
    if (connected) {
        first.status = KvoServerTileStatus::connected;
    }
    QList<KvoServerTile> others;
    // Read from the first tile after the loop, since the found entry may carry an id that the
    // caller's record lacks.
    const QString currentId = first.server.pellarServerId;
    for (const KvoRemoteServer& entry : found) {
        // Without the check for an empty id, a current host with no id would hide all found hosts
        // that have none either.
        if (entry.uri == current.uri || (!currentId.isEmpty() && entry.pellarServerId == currentId)) {
            continue;
        }
        others.append({entry, KvoServerTileStatus::available, false});
    }
    // The stable sort leaves names that differ only in case in their found order.
    std::stable_sort(others.begin(), others.end(), [](const KvoServerTile& a, const KvoServerTile& b) {
        return a.server.name.toLower() < b.server.name.toLower();
    });
    others.prepend(first);
    return others;
}

QString kvoServerHostPort(const QUrl& uri) {
    // 8000 stands in when the URI names no port.
    return uri.host() + QLatin1Char(':') + QString::number(uri.port(8000));
}

KvoServerSelectionTexts kvoServerSelectionTexts(bool english) {
    if (english) {
        // The values fill the struct by position and all are strings, so a swapped pair still
        // compiles. Keep both languages in the field order of KvoServerSelectionTexts.
        return {QStringLiteral("Switch server"),
                QStringLiteral("Choose a server on the local network. The current connection stays active "
                               "until the switch succeeds."),
                QStringLiteral("Connected"),
                QStringLiteral("Available"),
                QStringLiteral("Last connected"),
                QStringLiteral("Checking connection…"),
                QStringLiteral("Searching for servers on the network…"),
                QStringLiteral("No other servers found. Search again or enter an address."),
                QStringLiteral("This server is currently unavailable or did not return valid Korvanto data. "
                               "The current connection stays active."),
                QStringLiteral("Please enter a valid server address."),
                QStringLiteral("Search again"),
                QStringLiteral("Scan QR code"),
                QStringLiteral("Enter server address manually"),
                QStringLiteral("Switch server")};
    }
    return {QStringLiteral("Server wechseln"),
            QStringLiteral("Wähle einen Server im lokalen Netzwerk. Die bisherige Verbindung bleibt bis zum "
                           "erfolgreichen Wechsel bestehen."),
            QStringLiteral("Verbunden"),
            QStringLiteral("Erreichbar"),
            QStringLiteral("Zuletzt verbunden"),
            QStringLiteral("Verbindung wird geprüft…"),
            QStringLiteral("Server im Netzwerk werden gesucht…"),
            QStringLiteral(
                "Keine weiteren Server gefunden. Du kannst erneut suchen oder eine Adresse verwenden."),
            QStringLiteral(
                "Dieser Server ist gerade nicht erreichbar oder liefert keine gültigen Korvanto-Daten. "
                "Die bisherige Verbindung bleibt bestehen."),
            QStringLiteral("Bitte eine gültige Server-Adresse eingeben."),
            QStringLiteral("Erneut suchen"),
            QStringLiteral("QR-Code scannen"),
            QStringLiteral("Server-Adresse manuell eingeben"),
            QStringLiteral("Server wechseln")};
}

QString kvoServerTileStatusText(KvoServerTileStatus status, const KvoServerSelectionTexts& texts) {
    switch (status) {
    case KvoServerTileStatus::connected:
        return texts.connected;
    case KvoServerTileStatus::available:
        return texts.available;
    case KvoServerTileStatus::lastConnected:
        return texts.lastConnected;
    }
    return texts.available;
}

QString kvoServerTileLine(const KvoServerTile& tile, const KvoServerSelectionTexts& texts) {
    return kvoServerTileStatusText(tile.status, texts) + QStringLiteral(" · ") +
           kvoServerHostPort(tile.server.uri);
}

bool kvoRemoteSwitchBlocked(const KvoRemoteMirror& mirror) {
    const KvoRemoteValues& values = mirror.values;
    // An extra track blocks the switch as long as its id is set, even while extraTrackPlaying is
    // false.
    return values.mainPlaying || values.czPlaying || values.specialPlaying || values.extraTrackPlaying ||
           mirror.positions.activeExtraTrackId.has_value() || mirror.positions.cutCaptureActive;
}

QString kvoRemoteSwitchBlockedText(bool english) {
    return english ? QStringLiteral("Please stop playback or cut capture on the current server first.")
                   : QStringLiteral(
                         "Bitte die Wiedergabe oder Cut-Aufnahme am bisherigen Server zuerst beenden.");
}
