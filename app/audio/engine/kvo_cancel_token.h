#pragma once

#include <atomic>
#include <memory>

// A flag shared by all copies: the caller cancels, the worker polls. Thread-safe.
class KvoCancelToken {
public:
    void cancel() const { m_flag->store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return m_flag->load(std::memory_order_relaxed); }

private:
    std::shared_ptr<std::atomic<bool>> m_flag = std::make_shared<std::atomic<bool>>(false);
};
