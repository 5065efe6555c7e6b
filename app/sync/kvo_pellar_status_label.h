#pragma once

#include <QString>

// The label shown for a Pellar status text ("Synchron" -> "Pellar synchron"); German only.
QString kvoPellarStatusLabel(const QString& status);
// The status counts as connected: "Synchron", "Bereit" or "Synchronisiere...".
bool kvoPellarStatusConnected(const QString& status);
// The host's QR card shows the status: connected, or "Entscheidung offen".
bool kvoShouldShowPellarMainStatus(const QString& status);
