/*
 * Counts heap allocations, heap releases and lock or wait calls, but only while the calling thread
 * is inside a ScopedCounting scope. The C allocators, every global operator new and delete, and
 * the pthread and semaphore lock and wait calls are all replaced here. Each replacement first
 * notes the call in one of three shared atomic totals, then passes it on. Heap calls go through
 * the heap namespace, which forwards either to the sanitizer's interceptors or to glibc's __libc_
 * entry points. aligned_alloc and posix_memalign without a sanitizer, and all lock calls, look up
 * the next definition with dlsym(RTLD_NEXT) and cache the address in an atomic. counts() reads the
 * totals and reset() zeroes them; whether a call counts depends only on the calling thread's own
 * depth.
 */
#include "support/AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>

// Under AddressSanitizer or ThreadSanitizer the sanitizer owns the heap: memory that its own interceptors
// hand out (strdup, for one, which curl uses) must come back to it, and it must see every allocation.
// The counter then passes each call on to the sanitizer's allocator through the interceptors' own names;
// without a sanitizer it passes them on to glibc's own entry points. Either way forwarding cannot recurse
// into the wrappers below, unlike dlsym, which may itself allocate. The build defines
// PLUVIKON_SANITIZER_HEAP for this file: under ThreadSanitizer the file is compiled uninstrumented, because
// malloc runs before ThreadSanitizer has set itself up, and its instrumentation would crash there.
#if !defined(PLUVIKON_SANITIZER_HEAP)
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PLUVIKON_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PLUVIKON_SANITIZER_HEAP 1
#endif
#endif
#endif

#if defined(PLUVIKON_SANITIZER_HEAP)
// These names are defined by the sanitizer runtime; calling them reaches its allocator directly
// instead of going back through the wrappers below.
extern "C"
{
    void* __interceptor_malloc (size_t);
    void* __interceptor_calloc (size_t, size_t);
    void* __interceptor_realloc (void*, size_t);
    void __interceptor_free (void*);
    void* __interceptor_memalign (size_t, size_t);
    void* __interceptor_valloc (size_t);
    void* __interceptor_pvalloc (size_t);
    void* __interceptor_aligned_alloc (size_t, size_t);
    int __interceptor_posix_memalign (void**, size_t, size_t);
}

namespace heap
{
inline void* malloc (size_t size)
{
    return __interceptor_malloc (size);
}
inline void* calloc (size_t count, size_t size)
{
    return __interceptor_calloc (count, size);
}
inline void* realloc (void* p, size_t size)
{
    return __interceptor_realloc (p, size);
}
inline void free (void* p)
{
    __interceptor_free (p);
}
inline void* memalign (size_t alignment, size_t size)
{
    return __interceptor_memalign (alignment, size);
}
inline void* valloc (size_t size)
{
    return __interceptor_valloc (size);
}
inline void* pvalloc (size_t size)
{
    return __interceptor_pvalloc (size);
}
} // namespace heap
#else
// glibc's internal allocator entry points; calling them bypasses the interposed malloc family, so
// forwarding never re-enters this file.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void __libc_free (void*);
    void* __libc_memalign (size_t, size_t);
    void* __libc_valloc (size_t);
    void* __libc_pvalloc (size_t);
}

namespace heap
{
inline void* malloc (size_t size)
{
    return __libc_malloc (size);
}
inline void* calloc (size_t count, size_t size)
{
    return __libc_calloc (count, size);
}
inline void* realloc (void* p, size_t size)
{
    return __libc_realloc (p, size);
}
inline void free (void* p)
{
    __libc_free (p);
}
inline void* memalign (size_t alignment, size_t size)
{
    return __libc_memalign (alignment, size);
}
inline void* valloc (size_t size)
{
    return __libc_valloc (size);
}
inline void* pvalloc (size_t size)
{
    return __libc_pvalloc (size);
}
} // namespace heap
#endif

namespace
{
// Constant-initialised and in the executable's static TLS block, so reading it never allocates or locks.
thread_local int countingDepth = 0;

// Relaxed increments suffice because only the final totals are read, never an order between them
// and other memory.
std::atomic<int64_t> allocationCount { 0 };
std::atomic<int64_t> deallocationCount { 0 };
std::atomic<int64_t> lockCount { 0 };

// A depth rather than a flag lets scopes nest: with two scopes open, leaving the inner one leaves
// the depth at 1 and counting goes on.
inline bool counting() noexcept
{
    return countingDepth > 0;
}

inline void noteAllocation() noexcept
{
    if (counting())
        allocationCount.fetch_add (1, std::memory_order_relaxed);
}

// Releasing a null pointer does nothing in free or delete, so it is not counted as a deallocation.
inline void noteDeallocation (void* p) noexcept
{
    if (p != nullptr && counting())
        deallocationCount.fetch_add (1, std::memory_order_relaxed);
}

inline void noteLock() noexcept
{
    if (counting())
        lockCount.fetch_add (1, std::memory_order_relaxed);
}

// The next definition of a symbol, looked up on first use. A race only looks it up twice. No function-local
// static: its guard could itself take a lock.
template <typename Function>
Function nextDefinition (std::atomic<void*>& cache, const char* name) noexcept
{
    // The acquire load pairs with the release store below. Two threads that miss at once both call
    // dlsym and store the same address.
    void* address = cache.load (std::memory_order_acquire);
    if (address == nullptr)
    {
        address = dlsym (RTLD_NEXT, name);
        // A missing definition aborts, since returning would make the caller jump through a null
        // pointer.
        if (address == nullptr)
            std::abort();
        cache.store (address, std::memory_order_release);
    }
    return reinterpret_cast<Function> (address);
}

// The throwing operator new path. A zero size becomes 1 because operator new must return a
// distinct non-null pointer even for zero bytes.
void* allocateOrThrow (size_t size)
{
    // Counted once per call, before the loop, so retries after the new handler do not inflate the
    // total.
    noteAllocation();
    if (size == 0)
        size = 1;
    // The standard new-handler protocol: on failure call the installed handler and retry, and
    // throw bad_alloc only when no handler is installed.
    for (;;)
    {
        if (void* p = heap::malloc (size))
            return p;
        const auto handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

void* allocateAlignedOrThrow (size_t size, std::align_val_t alignment)
{
    noteAllocation();
    if (size == 0)
        size = 1;
    for (;;)
    {
        if (void* p = heap::memalign ((size_t) alignment, size))
            return p;
        const auto handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

// The nothrow forms turn bad_alloc, or anything a new handler throws, into a null result.
void* allocateNoThrow (size_t size) noexcept
{
    try
    {
        return allocateOrThrow (size);
    }
    catch (...)
    {
        return nullptr;
    }
}

void* allocateAlignedNoThrow (size_t size, std::align_val_t alignment) noexcept
{
    try
    {
        return allocateAlignedOrThrow (size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}

// Every operator delete ends here; the size and alignment arguments are dropped because freeing
// needs only the pointer.
void release (void* p) noexcept
{
    noteDeallocation (p);
    heap::free (p);
}
} // namespace

namespace AllocationCounter
{
// Each total is loaded on its own, so while other threads are counting the three values may come
// from slightly different moments.
Counts counts() noexcept
{
    return { allocationCount.load(), deallocationCount.load(), lockCount.load() };
}

// Only zeroes the totals; the counting depth of each thread is left as it is.
void reset() noexcept
{
    allocationCount = 0;
    deallocationCount = 0;
    lockCount = 0;
}

ScopedCounting::ScopedCounting() noexcept
{
    ++countingDepth;
}

ScopedCounting::~ScopedCounting()
{
    --countingDepth;
}
} // namespace AllocationCounter

//==============================================================================
// C allocation

extern "C"
{
    // Counted before forwarding, so a failed allocation still counts as one.
    void* malloc (size_t size)
    {
        noteAllocation();
        return heap::malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        noteAllocation();
        return heap::calloc (count, size);
    }

    // realloc counts as one allocation whatever its arguments, including a null pointer or size 0;
    // it never adds to the deallocation count.
    void* realloc (void* p, size_t size)
    {
        noteAllocation();
        return heap::realloc (p, size);
    }

    void free (void* p)
    {
        release (p);
    }

    void* memalign (size_t alignment, size_t size)
    {
        noteAllocation();
        return heap::memalign (alignment, size);
    }

    void* valloc (size_t size)
    {
        noteAllocation();
        return heap::valloc (size);
    }

    void* pvalloc (size_t size)
    {
        noteAllocation();
        return heap::pvalloc (size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation();
#if defined(PLUVIKON_SANITIZER_HEAP)
        return __interceptor_aligned_alloc (alignment, size);
#else
        // Constant-initialised, so no guard runs on first use and the lookup cannot take a lock.
        static std::atomic<void*> next { nullptr };
        return nextDefinition<void* (*) (size_t, size_t)> (next, "aligned_alloc") (alignment, size);
#endif
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteAllocation();
#if defined(PLUVIKON_SANITIZER_HEAP)
        return __interceptor_posix_memalign (result, alignment, size);
#else
        static std::atomic<void*> next { nullptr };
        return nextDefinition<int (*) (void**, size_t, size_t)> (next, "posix_memalign") (result, alignment,
                                                                                          size);
#endif
    }
}

//==============================================================================
// C++ allocation

void* operator new (size_t size)
{
    return allocateOrThrow (size);
}

void* operator new[] (size_t size)
{
    return allocateOrThrow (size);
}

void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    return allocateNoThrow (size);
}

void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    return allocateNoThrow (size);
}

void* operator new (size_t size, std::align_val_t alignment)
{
    return allocateAlignedOrThrow (size, alignment);
}

void* operator new[] (size_t size, std::align_val_t alignment)
{
    return allocateAlignedOrThrow (size, alignment);
}

void* operator new (size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAlignedNoThrow (size, alignment);
}

void* operator new[] (size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAlignedNoThrow (size, alignment);
}

void operator delete (void* p) noexcept
{
    release (p);
}

void operator delete[] (void* p) noexcept
{
    release (p);
}

void operator delete (void* p, size_t) noexcept
{
    release (p);
}

void operator delete[] (void* p, size_t) noexcept
{
    release (p);
}

void operator delete (void* p, const std::nothrow_t&) noexcept
{
    release (p);
}

void operator delete[] (void* p, const std::nothrow_t&) noexcept
{
    release (p);
}

void operator delete (void* p, std::align_val_t) noexcept
{
    release (p);
}

void operator delete[] (void* p, std::align_val_t) noexcept
{
    release (p);
}

void operator delete (void* p, size_t, std::align_val_t) noexcept
{
    release (p);
}

void operator delete[] (void* p, size_t, std::align_val_t) noexcept
{
    release (p);
}

void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release (p);
}

void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release (p);
}

//==============================================================================
// Locks and waits. juce::CriticalSection is a pthread mutex; std::mutex, and through it juce::WaitableEvent,
// lock one too; condition waits and semaphores block.

namespace
{
// Counts the call, then hands it to the C library's definition of the same name.
template <typename Result, typename... Args>
Result countedCall (std::atomic<void*>& next, const char* name, Args... args)
{
    // Noted before the call, so each trylock that fails and each wait that times out still counts
    // as one.
    noteLock();
    return nextDefinition<Result (*) (Args...)> (next, name) (args...);
}

// One cache for each wrapped function, each filled on its first call.
std::atomic<void*> nextMutexLock { nullptr }, nextMutexTrylock { nullptr }, nextMutexTimedlock { nullptr },
    nextMutexClocklock { nullptr }, nextRwlockRdlock { nullptr }, nextRwlockWrlock { nullptr },
    nextRwlockTryrdlock { nullptr }, nextRwlockTrywrlock { nullptr }, nextSpinLock { nullptr },
    nextSpinTrylock { nullptr }, nextCondWait { nullptr }, nextCondTimedwait { nullptr },
    nextCondClockwait { nullptr }, nextSemWait { nullptr }, nextSemTrywait { nullptr },
    nextSemTimedwait { nullptr };
} // namespace

extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* m) noexcept
    {
        return countedCall<int> (nextMutexLock, "pthread_mutex_lock", m);
    }

    int pthread_mutex_trylock (pthread_mutex_t* m) noexcept
    {
        return countedCall<int> (nextMutexTrylock, "pthread_mutex_trylock", m);
    }

    int pthread_mutex_timedlock (pthread_mutex_t* m, const timespec* t) noexcept
    {
        return countedCall<int> (nextMutexTimedlock, "pthread_mutex_timedlock", m, t);
    }

    int pthread_mutex_clocklock (pthread_mutex_t* m, clockid_t clock, const timespec* t) noexcept
    {
        return countedCall<int> (nextMutexClocklock, "pthread_mutex_clocklock", m, clock, t);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* l) noexcept
    {
        return countedCall<int> (nextRwlockRdlock, "pthread_rwlock_rdlock", l);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* l) noexcept
    {
        return countedCall<int> (nextRwlockWrlock, "pthread_rwlock_wrlock", l);
    }

    int pthread_rwlock_tryrdlock (pthread_rwlock_t* l) noexcept
    {
        return countedCall<int> (nextRwlockTryrdlock, "pthread_rwlock_tryrdlock", l);
    }

    int pthread_rwlock_trywrlock (pthread_rwlock_t* l) noexcept
    {
        return countedCall<int> (nextRwlockTrywrlock, "pthread_rwlock_trywrlock", l);
    }

    int pthread_spin_lock (pthread_spinlock_t* l) noexcept
    {
        return countedCall<int> (nextSpinLock, "pthread_spin_lock", l);
    }

    int pthread_spin_trylock (pthread_spinlock_t* l) noexcept
    {
        return countedCall<int> (nextSpinTrylock, "pthread_spin_trylock", l);
    }

    // A wait counts once, however long it blocks.
    int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
    {
        return countedCall<int> (nextCondWait, "pthread_cond_wait", c, m);
    }

    int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const timespec* t)
    {
        return countedCall<int> (nextCondTimedwait, "pthread_cond_timedwait", c, m, t);
    }

    int pthread_cond_clockwait (pthread_cond_t* c, pthread_mutex_t* m, clockid_t clock, const timespec* t)
    {
        return countedCall<int> (nextCondClockwait, "pthread_cond_clockwait", c, m, clock, t);
    }

    // Semaphore waits count the same way as mutex locks.
    int sem_wait (sem_t* s)
    {
        return countedCall<int> (nextSemWait, "sem_wait", s);
    }

    int sem_trywait (sem_t* s) noexcept
    {
        return countedCall<int> (nextSemTrywait, "sem_trywait", s);
    }

    int sem_timedwait (sem_t* s, const timespec* t)
    {
        return countedCall<int> (nextSemTimedwait, "sem_timedwait", s, t);
    }
}
