// Whether the tests run under AddressSanitizer: it cannot live with a lowered
// address-space limit, and its allocator touches memory that the plain
// allocator leaves alone, so tests of those limits skip themselves there.
#ifndef QUORREL_TESTS_SANITIZERS_H
#define QUORREL_TESTS_SANITIZERS_H

#if defined(__SANITIZE_ADDRESS__)
#define QUORREL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORREL_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef QUORREL_ADDRESS_SANITIZER
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

#endif
