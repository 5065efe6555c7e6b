#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// Header fields in the order they arrived; a field sent twice appears twice.
using KvoHttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// The value of a header field, case-insensitive; the values of a repeated field joined by ", ".
QByteArray kvoHttpHeader(const KvoHttpHeaders& headers, const QByteArray& name);
