#pragma once

#include <memory>

// A fixed number of slots for work the host does only a few of at once (package uploads and
// builds). A taken slot is a token; the slot is free again when the last copy of its token is gone,
// so a request, its operation and its streamed answer can each hold it for as long as they need.
// Tokens may outlive the slots object.
class KvoBusySlots {
public:
    explicit KvoBusySlots(int count);

    // A token, or null when every slot is taken.
    std::shared_ptr<void> tryTake();
    // Slots taken now.
    int taken() const { return *m_taken; }

private:
    int m_count;
    std::shared_ptr<int> m_taken = std::make_shared<int>(0);
};
