#pragma once

#if defined(__SANITIZE_THREAD__)
#define PLUVIKON_UNDER_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PLUVIKON_UNDER_THREAD_SANITIZER 1
#endif
#endif

// glibc runs its asynchronous name lookups on threads it starts from inside itself, of which
// ThreadSanitizer knows nothing: their first allocation crashes the process. In that checked build the
// tests that look names up skip with this reason; null elsewhere.
inline const char* nameLookupSkipReason()
{
#if defined(PLUVIKON_UNDER_THREAD_SANITIZER)
    return "ThreadSanitizer cannot follow the threads on which glibc looks names up";
#else
    return nullptr;
#endif
}
