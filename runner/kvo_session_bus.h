#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Without a session bus address the bus library looks for the user's bus in the runtime folder
// and, when there is none, starts a bus of its own: a fork of this program from the bus
// connection's thread while the intro's and Qt's threads run, with the window's thread waiting
// for it (the first window asks for the accessibility bus). A fork of a threaded program can stop
// in the copy for good, and the intro with it; with no bus started the program only lacks what a
// bus would offer (no desktop session gave one).

// The address to set before the application starts, none to keep what is given: a given address
// stays; else the user's bus in the runtime folder when its socket is there; else "disabled:",
// which names no bus, so none is started.
std::optional<QByteArray> kvoSessionBusAddressToSet(const std::optional<QByteArray>& given,
                                                   const QString& runtimeDir);

// Reads DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR and sets the address when there is one to
// set. Call before the application object exists.
void kvoApplySessionBusAddress();
