#pragma once

#include <cstdint>

// A source of ordinary (not cryptographic) random integers, so that ids made from random parts can
// be predicted in tests.
class KvoRandom {
public:
    virtual ~KvoRandom() = default;
    // A uniformly drawn integer in [0, bound); 0 when bound is 0.
    virtual std::uint32_t below(std::uint32_t bound) = 0;
};

// The process's shared, automatically seeded generator.
class KvoSystemRandom final : public KvoRandom {
public:
    std::uint32_t below(std::uint32_t bound) override;
};
