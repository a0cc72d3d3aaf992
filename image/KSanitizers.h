// Whether the build runs under AddressSanitizer. It sees a row overrun only at
// the end of a block of its own, it cannot live with a lowered address-space
// limit, and its allocator touches memory that the plain allocator leaves
// alone: the picture storage and the tests of those limits ask.
#ifndef QUORREL_IMAGE_KSANITIZERS_H
#define QUORREL_IMAGE_KSANITIZERS_H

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
