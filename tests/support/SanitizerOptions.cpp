// Run-time options of the sanitizers for the test binary of a checked build (see the README), so that a
// plain ctest run applies them. The run-times look these functions up at start-up; a normal build has none.

#if defined(__SANITIZE_ADDRESS__)
#define PLUVIKON_ASAN 1
#elif defined(__SANITIZE_THREAD__)
#define PLUVIKON_TSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLUVIKON_ASAN 1
#elif __has_feature(thread_sanitizer)
#define PLUVIKON_TSAN 1
#endif
#endif

#if defined(PLUVIKON_ASAN)
extern "C" const char* __asan_default_options()
{
    return "strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1";
}

extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}
#endif

#if defined(PLUVIKON_TSAN)
extern "C" const char* __tsan_default_options()
{
    return "halt_on_error=1:second_deadlock_stack=1";
}
#endif
