#pragma once

#include "kvo_json.h"

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

// A list of JSON values whose copies share the values: a copy of the list copies one pointer per
// value, and a value is copied only when it is changed through a list that shares it. A copy taken
// on the UI thread can so be handed to a worker that reads it while the owner changes its own list:
// the worker's values are never written again. Iteration only reads; the non-const operator[] and
// at() are the ways to change a value in place, and make that value the list's own first.
class KvoSharedJsonList {
    using Slot = std::shared_ptr<KvoJson>;
    using Slots = std::vector<Slot>;

public:
    // Reads the values in order; never copies one.
    class ConstIterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = KvoJson;
        using difference_type = std::ptrdiff_t;
        using reference = const KvoJson&;
        using pointer = const KvoJson*;

        ConstIterator() = default;
        explicit ConstIterator(Slots::const_iterator base) : m_base(base) {}

        reference operator*() const { return **m_base; }
        pointer operator->() const { return m_base->get(); }
        reference operator[](difference_type n) const { return *m_base[n]; }
        ConstIterator& operator++() {
            ++m_base;
            return *this;
        }
        ConstIterator operator++(int) { return ConstIterator(m_base++); }
        ConstIterator& operator--() {
            --m_base;
            return *this;
        }
        ConstIterator operator--(int) { return ConstIterator(m_base--); }
        ConstIterator& operator+=(difference_type n) {
            m_base += n;
            return *this;
        }
        ConstIterator& operator-=(difference_type n) {
            m_base -= n;
            return *this;
        }
        friend ConstIterator operator+(ConstIterator it, difference_type n) { return it += n; }
        friend ConstIterator operator+(difference_type n, ConstIterator it) { return it += n; }
        friend ConstIterator operator-(ConstIterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const ConstIterator& a, const ConstIterator& b) {
            return a.m_base - b.m_base;
        }
        friend bool operator==(const ConstIterator& a, const ConstIterator& b) { return a.m_base == b.m_base; }
        friend auto operator<=>(const ConstIterator& a, const ConstIterator& b) { return a.m_base <=> b.m_base; }

    private:
        Slots::const_iterator m_base{};
    };

    using value_type = KvoJson;
    using size_type = std::size_t;
    using iterator = ConstIterator;
    using const_iterator = ConstIterator;

    KvoSharedJsonList() = default;
    KvoSharedJsonList(std::initializer_list<KvoJson> values) {
        m_slots.reserve(values.size());
        for (const KvoJson& value : values) {
            push_back(value);
        }
    }
    KvoSharedJsonList(std::vector<KvoJson> values) { // NOLINT: a plain list converts freely
        m_slots.reserve(values.size());
        for (KvoJson& value : values) {
            push_back(std::move(value));
        }
    }

    std::size_t size() const { return m_slots.size(); }
    bool empty() const { return m_slots.empty(); }
    void clear() { m_slots.clear(); }
    void reserve(std::size_t count) { m_slots.reserve(count); }
    void push_back(KvoJson value) { m_slots.push_back(std::make_shared<KvoJson>(std::move(value))); }

    const KvoJson& operator[](std::size_t i) const { return *m_slots[i]; }
    KvoJson& operator[](std::size_t i) { return own(m_slots[i]); }
    const KvoJson& at(std::size_t i) const { return *m_slots.at(i); }
    KvoJson& at(std::size_t i) { return own(m_slots.at(i)); }

    // The value at i as the list shares it: it stays as it is while the pointer is held (a change
    // through the list then copies it first).
    std::shared_ptr<const KvoJson> share(std::size_t i) const { return m_slots.at(i); }

    const KvoJson& front() const { return *m_slots.front(); }
    KvoJson& front() { return own(m_slots.front()); }
    const KvoJson& back() const { return *m_slots.back(); }
    KvoJson& back() { return own(m_slots.back()); }

    const_iterator begin() const { return const_iterator(m_slots.cbegin()); }
    const_iterator end() const { return const_iterator(m_slots.cend()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // Removes the values the predicate (given a const value) picks; keeps the order of the rest.
    template <typename Predicate> std::size_t eraseIf(Predicate pick) {
        const std::size_t before = m_slots.size();
        std::erase_if(m_slots, [&pick](const Slot& slot) { return pick(std::as_const(*slot)); });
        return before - m_slots.size();
    }

    // The same for a predicate that may bring a value up to date in place (given the list's own).
    template <typename Predicate> std::size_t eraseIfOwned(Predicate pick) {
        const std::size_t before = m_slots.size();
        std::erase_if(m_slots, [&pick](Slot& slot) { return pick(own(slot)); });
        return before - m_slots.size();
    }

    // A plain copy of the values.
    std::vector<KvoJson> toVector() const {
        std::vector<KvoJson> values;
        values.reserve(m_slots.size());
        for (const Slot& slot : m_slots) {
            values.push_back(*slot);
        }
        return values;
    }

    friend bool operator==(const KvoSharedJsonList& a, const KvoSharedJsonList& b) {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a.m_slots[i] != b.m_slots[i] && *a.m_slots[i] != *b.m_slots[i]) {
                return false;
            }
        }
        return true;
    }
    friend bool operator==(const KvoSharedJsonList& a, const std::vector<KvoJson>& b) {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (*a.m_slots[i] != b[i]) {
                return false;
            }
        }
        return true;
    }

private:
    // The value of the slot, copied first when another list still shares it. A count of one means
    // every other holder has let go; the fence orders their last reads before the writes that follow.
    static KvoJson& own(Slot& slot) {
        if (slot.use_count() != 1) {
            slot = std::make_shared<KvoJson>(std::as_const(*slot));
        } else {
            std::atomic_thread_fence(std::memory_order_acquire);
        }
        return *slot;
    }

    Slots m_slots;
};
