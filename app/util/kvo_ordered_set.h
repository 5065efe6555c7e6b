#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// A set of texts that remembers the order in which its entries were first added.
class KvoOrderedSet {
public:
    // Adds the text at the end; false when it was already there (its place is kept).
    bool insert(const QString& text) {
        if (m_index.contains(text)) {
            return false;
        }
        m_index.insert(text);
        m_values.append(text);
        return true;
    }
    bool remove(const QString& text) {
        if (!m_index.remove(text)) {
            return false;
        }
        m_values.removeOne(text);
        return true;
    }
    bool contains(const QString& text) const { return m_index.contains(text); }
    void clear() {
        m_index.clear();
        m_values.clear();
    }
    bool isEmpty() const { return m_values.isEmpty(); }
    qsizetype size() const { return m_values.size(); }
    // The entries in insertion order.
    const QStringList& values() const { return m_values; }

private:
    QStringList m_values;
    QSet<QString> m_index;
};
