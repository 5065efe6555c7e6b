#pragma once

#include <QQuickItem>
#include <QStringList>
#include <QVariant>

// Every non-empty "text" of the visible items below the item, in tree order: what a person reads
// on a view.
inline QStringList kvoVisibleTextsBelow(QQuickItem* item) {
    QStringList texts;
    for (QQuickItem* child : item->childItems()) {
        const QVariant text = child->property("text");
        if (child->isVisible() && text.isValid() && !text.toString().isEmpty()) {
            texts << text.toString();
        }
        texts << kvoVisibleTextsBelow(child);
    }
    return texts;
}
