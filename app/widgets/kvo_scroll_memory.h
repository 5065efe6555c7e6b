#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Scroll offsets kept by key for as long as their owner lives, so a list rebuilt for another team
// (or after a layout switch) comes back where it was left.
class KvoScrollMemory : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    using QObject::QObject;

    // The offset kept for the key; 0 for a key never seen.
    Q_INVOKABLE double offset(const QString& key) const { return m_offsets.value(key, 0.0); }
    Q_INVOKABLE void remember(const QString& key, double offset) { m_offsets.insert(key, offset); }

private:
    QHash<QString, double> m_offsets;
};
