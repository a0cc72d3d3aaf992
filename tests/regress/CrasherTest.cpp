// Inputs that once crashed or misled a reader, kept in cases/ as found. Each
// file's name begins with the code Load must give it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TestSupport.h"

namespace {

TEST(Crashers, EachLoadsWithItsCodeAndSurvivesARoundTrip) {
  const std::string cases = QUORREL_REGRESS_CASES;
  ktest::KTempFolder folder;
  int seen = 0;
  for (const std::string& name : ktest::ListFolder(cases)) {
    SCOPED_TRACE(name);
    char* end = nullptr;
    const long expected = std::strtol(name.c_str(), &end, 10);
    ASSERT_TRUE(end != name.c_str() && *end == '-') << "a case name begins with its expected code";
    ++seen;
    KRgb picture;
    const int code = picture.Load((cases + "/" + name).c_str());
    EXPECT_EQ(code, expected);
    ktest::ExpectConsistent(picture, code);
    ktest::ExpectRoundTrip(picture, folder);
  }
  EXPECT_GT(seen, 0) << "no cases in " << cases;
}

}  // namespace
