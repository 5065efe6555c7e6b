/*
 * Tokens share one counter with the slots object; each token's deleter lowers it and keeps it
 * alive.
 */
#include "kvo_busy_slots.h"

KvoBusySlots::KvoBusySlots(int count) : m_count(count) {}

std::shared_ptr<void> KvoBusySlots::tryTake() {
    if (*m_taken >= m_count) {
        return nullptr;
    }
    ++*m_taken;
    std::shared_ptr<int> taken = m_taken;
    return std::shared_ptr<void>(taken.get(), [taken](void*) { --*taken; });
}
