#pragma once

#include <QString>

#include <qcorotask.h>

#include <exception>

// Awaits the task and gives the text of its failure (an exception's what(), else "unbekannter
// Fehler"); a null text when it finished without one, or was ended with its owner
// (KvoContextEnded). Never throws.
QCoro::Task<QString> kvoTaskFailure(QCoro::Task<> task);

// The text of a failure: an exception's what(), else "unbekannter Fehler".
QString kvoErrorText(const std::exception& error);
QString kvoErrorText(const std::exception_ptr& error);
