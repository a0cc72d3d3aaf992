// Checks of a picture that the tests and the fuzz targets share. Each gives
// a message rather than failing, so that a GoogleTest expects on it and a
// fuzz target aborts on it with the same words.
#ifndef QUORREL_TESTS_SUPPORT_PICTURECHECKS_H
#define QUORREL_TESTS_SUPPORT_PICTURECHECKS_H

#include <string>

class KRgb;

namespace ktest {

// What keeps the picture from being empty (0 x 0, Depth 0, no planes), as
// "Width 3, R set"; an empty string when it is empty. A default picture is
// empty, and so must be one that a refused load has left behind.
std::string WhyNotEmpty(const KRgb& picture);

}  // namespace ktest

#endif
