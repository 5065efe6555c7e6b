#pragma once

#include "kvo_server_discovery.h"

#include <QList>
#include <QString>
#include <QUrl>

struct KvoRemoteMirror;

// The rules of the server switch page: which found hosts it keeps, which tiles it shows in which
// order, and its texts in German and English.

// The hosts found by a search, in the order they were first stored; one entry per URI.
using KvoFoundServers = QList<KvoRemoteServer>;

// Stores a found host. A host with a server id that is already listed under another address is
// dropped (the first address stays), unless the new address is the current host's: that one
// replaces every other address of the same id. A host already listed under the current address
// keeps it. An entry with the same URI is replaced in its place.
void kvoMergeFoundServer(KvoFoundServers& found, const KvoRemoteServer& server, const QUrl& currentUri);

enum class KvoServerTileStatus { connected, available, lastConnected };

struct KvoServerTile {
    KvoRemoteServer server;
    KvoServerTileStatus status = KvoServerTileStatus::available;
    // The tile of the host in use.
    bool current = false;
};

// The tiles, the current host's first (its found entry when there is one, else `current`; status
// connected, else available when found, else last connected), then every other found host as
// available, sorted by lower-case name, without the current URI and, when the current tile's host
// has a server id, without the other addresses of that id.
QList<KvoServerTile> kvoServerSelectionTiles(const KvoFoundServers& found, const KvoRemoteServer& current,
                                             bool connected);

// "host:port" of a URI.
QString kvoServerHostPort(const QUrl& uri);

// The texts of the switch page in one language.
struct KvoServerSelectionTexts {
    QString title;
    QString intro;
    QString connected;
    QString available;
    QString lastConnected;
    QString checking;
    QString searching;
    QString noneFound;
    QString unreachable;
    QString invalidAddress;
    QString searchAgain;
    QString scanQr;
    QString fieldLabel;
    QString switchButton;
};
KvoServerSelectionTexts kvoServerSelectionTexts(bool english);

QString kvoServerTileStatusText(KvoServerTileStatus status, const KvoServerSelectionTexts& texts);
// The tile's second line: status, " · ", host:port.
QString kvoServerTileLine(const KvoServerTile& tile, const KvoServerSelectionTexts& texts);

// The switch waits while the host plays (main track, count track or a special), an extra track is
// active or a cut capture runs, as the last state document says.
bool kvoRemoteSwitchBlocked(const KvoRemoteMirror& mirror);
QString kvoRemoteSwitchBlockedText(bool english);
