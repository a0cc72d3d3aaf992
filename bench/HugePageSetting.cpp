// QUORREL_HUGE_PAGES=off in a benchmark's environment turns the huge-page
// blocks of picture memory off for the whole run, so that a machine that has
// huge pages measures the path of one that has none. Read once, before
// main(); the program says so when it is in effect.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "image/KFileSystem.h"

namespace {

[[maybe_unused]] const bool HugePagesOff = [] {
  const char* setting = std::getenv("QUORREL_HUGE_PAGES");
  const bool off = setting != nullptr && std::strcmp(setting, "off") == 0;
  if (off) {
    KFileSystem::AllowHugePageBlocks(false);
    std::fprintf(stderr, "QUORREL_HUGE_PAGES=off: picture memory from the ordinary allocator\n");
  }
  return off;
}();

}  // namespace
