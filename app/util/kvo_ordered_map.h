#pragma once

#include <QString>

#include <algorithm>
#include <utility>
#include <vector>

// A small map from text to value that keeps its keys in the order they were first added.
// Lookups are linear: meant for the page's short lists (peers, remotes, played marks).
template <typename Value> class KvoOrderedMap {
public:
    using Entry = std::pair<QString, Value>;

    // Sets the value; a new key goes to the end, an existing key keeps its place.
    void insertOrAssign(const QString& key, Value value) {
        if (Value* existing = find(key)) {
            *existing = std::move(value);
            return;
        }
        m_entries.emplace_back(key, std::move(value));
    }
    Value* find(const QString& key) {
        auto it =
            std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.first == key; });
        return it == m_entries.end() ? nullptr : &it->second;
    }
    const Value* find(const QString& key) const {
        auto it =
            std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.first == key; });
        return it == m_entries.end() ? nullptr : &it->second;
    }
    bool contains(const QString& key) const { return find(key) != nullptr; }
    bool remove(const QString& key) {
        return removeIf([&](const Entry& e) { return e.first == key; }) > 0;
    }
    // Removes every entry the predicate accepts; returns how many went.
    template <typename Predicate> std::size_t removeIf(Predicate predicate) {
        const auto end = std::remove_if(m_entries.begin(), m_entries.end(), predicate);
        const auto removed = static_cast<std::size_t>(std::distance(end, m_entries.end()));
        m_entries.erase(end, m_entries.end());
        return removed;
    }
    void clear() { m_entries.clear(); }
    bool isEmpty() const { return m_entries.empty(); }
    std::size_t size() const { return m_entries.size(); }
    const std::vector<Entry>& entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};
