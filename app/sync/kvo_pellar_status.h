#pragma once

#include <QString>

// The Pellar status values are fixed German texts in both languages; these decide what the host
// shows for them.

// The German label of a status ("Pellar synchron", "Pellar getrennt", "Pellar: <status>" ...).
QString kvoPellarStatusLabel(const QString& status);
// "Synchron", "Bereit" or "Synchronisiere...".
bool kvoPellarStatusConnected(const QString& status);
// The connected ones and "Entscheidung offen".
bool shouldShowPellarMainStatus(const QString& status);

// The heartbeat's verdict from who answered and whether events wait.
QString kvoPellarHeartbeatVerdict(int reachable, int peers, bool outboxEmpty, bool everSynced);
