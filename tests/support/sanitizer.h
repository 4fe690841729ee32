#pragma once
// QUARN_TEST_ASAN is defined when AddressSanitizer is built in, under g++ or clang: its runtime takes
// over operator new and malloc, so tests that replace or measure them stand aside.

#if defined(__SANITIZE_ADDRESS__)
#define QUARN_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARN_TEST_ASAN 1
#endif
#endif
