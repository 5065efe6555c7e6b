#pragma once

#include <QList>

// The list with one entry moved: the entry at `from` is taken out and put in at `to` of the
// shortened list, so it ends at index `to` ([A, B, C] with 0 to 2 gives [B, C, A]). Both indices
// must lie inside the list.
template <typename T> QList<T> kvoMoveEntry(QList<T> list, qsizetype from, qsizetype to) {
    T entry = list.takeAt(from);
    list.insert(to, std::move(entry));
    return list;
}
