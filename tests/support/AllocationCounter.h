#pragma once

#include <cstdint>

// Counts heap allocations, heap releases and lock calls made on chosen threads. The test binary replaces the
// global operator new and delete, interposes malloc, calloc, realloc, free and the aligned allocators, and
// interposes the pthread lock and wait calls (mutexes, read-write locks, spin locks, condition waits,
// semaphores). Every other thread, and a chosen thread outside its counting scope, goes straight to the C
// library at the cost of one thread-local test.
namespace AllocationCounter
{
struct Counts
{
    int64_t allocations = 0;
    int64_t deallocations = 0;
    int64_t locks = 0;

    int64_t total() const noexcept { return allocations + deallocations + locks; }
};

// Totals over every counted thread since the last reset.
Counts counts() noexcept;
void reset() noexcept;

// Counts the calling thread's calls while alive. Scopes nest.
class ScopedCounting
{
public:
    ScopedCounting() noexcept;
    ~ScopedCounting();

    ScopedCounting (const ScopedCounting&) = delete;
    ScopedCounting& operator= (const ScopedCounting&) = delete;
};
} // namespace AllocationCounter
