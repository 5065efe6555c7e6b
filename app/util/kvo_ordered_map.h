#pragma once

#include <QHash>
#include <QString>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

// A map from text to value that keeps its keys in the order they were first added. Lookups and
// insertions go through a hash of the keys; removals rebuild that hash and so cost one pass over
// the map.
template <typename Value> class KvoOrderedMap {
public:
    using Entry = std::pair<QString, Value>;

    // Sets the value; a new key goes to the end, an existing key keeps its place.
    void insertOrAssign(const QString& key, Value value) {
        if (Value* existing = find(key)) {
            *existing = std::move(value);
            return;
        }
        m_index.insert(key, m_entries.size());
        m_entries.emplace_back(key, std::move(value));
    }
    Value* find(const QString& key) {
        const auto it = m_index.constFind(key);
        return it == m_index.cend() ? nullptr : &m_entries[it.value()].second;
    }
    const Value* find(const QString& key) const {
        const auto it = m_index.constFind(key);
        return it == m_index.cend() ? nullptr : &m_entries[it.value()].second;
    }
    bool contains(const QString& key) const { return m_index.contains(key); }
    bool remove(const QString& key) {
        return contains(key) && removeIf([&](const Entry& e) { return e.first == key; }) > 0;
    }
    // Removes every entry the predicate accepts; returns how many went.
    template <typename Predicate> std::size_t removeIf(Predicate predicate) {
        const auto end = std::remove_if(m_entries.begin(), m_entries.end(), predicate);
        const auto removed = static_cast<std::size_t>(std::distance(end, m_entries.end()));
        if (removed > 0) {
            m_entries.erase(end, m_entries.end());
            reindex();
        }
        return removed;
    }
    void clear() {
        m_entries.clear();
        m_index.clear();
    }
    bool isEmpty() const { return m_entries.empty(); }
    std::size_t size() const { return m_entries.size(); }
    const std::vector<Entry>& entries() const { return m_entries; }

private:
    void reindex() {
        m_index.clear();
        m_index.reserve(static_cast<qsizetype>(m_entries.size()));
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            m_index.insert(m_entries[i].first, i);
        }
    }

    std::vector<Entry> m_entries;
    QHash<QString, std::size_t> m_index;
};
