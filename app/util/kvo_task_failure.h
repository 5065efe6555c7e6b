#pragma once

#include <QString>

#include <qcorotask.h>

// Awaits the task and gives the text of its failure (an exception's what(), else "unbekannter
// Fehler"); a null text when it finished without one. Never throws.
QCoro::Task<QString> kvoTaskFailure(QCoro::Task<> task);
