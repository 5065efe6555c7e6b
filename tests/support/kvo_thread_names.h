#pragma once

#include <QString>
#include <QStringList>

// Thread names as debuggers, `top -H` and /proc/<pid>/task/<tid>/comm show them (the kernel keeps
// 15 bytes of a name).

// The calling thread's name.
QString kvoThisThreadName();

// The names of every thread of this process, in no particular order.
QStringList kvoThreadNamesOfThisProcess();
