#pragma once

// The programs a test program starts end with the test that started them, their children too.
//
// kvoWatchLeftoverPrograms() makes this process the one that adopts every orphan among its
// descendants (a child of a started program that its parent left behind) and adds a check at the
// end of each test: a program still running then, started by the test or left behind by one it
// started, fails the test with its command line and is ended (SIGKILL). The programs that run when
// it is called (a display the test program started for all its tests) are the test program's own.
//
// kvoUseNoSessionBus() gives the programs started from here an environment that starts no
// message bus: without a session bus the bus library would try to start one itself (a fork from
// a program's bus thread), which on these machines only leaves a stuck copy of the program behind.
// Called before the application object.

#include <QSet>
#include <QStringList>

// A session bus address nothing can listen on: connecting fails at once, and the bus library starts
// no bus of its own (it does so only when no address is given at all).
inline constexpr char kvoNoSessionBusAddress[] = "unix:path=/dev/null/no-session-bus";

void kvoUseNoSessionBus();
void kvoWatchLeftoverPrograms();

// This process's children that still run (the adopted orphans among them) but those in `kept`,
// each as "<pid> <command line>".
QStringList kvoRunningChildPrograms(const QSet<qint64>& kept = {});
// Ends them (SIGKILL) and collects every child that has ended, so none stays a zombie.
void kvoEndChildPrograms(const QSet<qint64>& kept = {});
