#include "KCpu.h"

namespace KCpu {
namespace {

struct KFeatures {
  bool Ssse3 = false;
  bool Avx2 = false;
  bool Avx512 = false;
};

// Asked at the first call, which may come before the program's static
// initialisers have run: hence __builtin_cpu_init. The compiler's query also
// checks that the system saves the wide registers.
const KFeatures& Features() {
  static const KFeatures features = [] {
    KFeatures found;
#ifdef QUORREL_X86_64
    __builtin_cpu_init();
    found.Ssse3 = __builtin_cpu_supports("ssse3");
    found.Avx2 = __builtin_cpu_supports("avx2");
    found.Avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#endif
    return found;
  }();
  return features;
}

}  // namespace

bool Runs(KIsa isa) {
  switch (isa) {
    case KIsa::Portable:
      return true;
    case KIsa::Sse2:
#ifdef QUORREL_X86_64
      return true;
#else
      return false;
#endif
    case KIsa::Ssse3:
      return Features().Ssse3;
    case KIsa::Avx2:
      return Features().Avx2;
    case KIsa::Avx512:
      return Features().Avx512;
  }
  return false;
}

const char* Name(KIsa isa) {
  switch (isa) {
    case KIsa::Portable:
      return "Portable";
    case KIsa::Sse2:
      return "Sse2";
    case KIsa::Ssse3:
      return "Ssse3";
    case KIsa::Avx2:
      return "Avx2";
    case KIsa::Avx512:
      return "Avx512";
  }
  return "?";
}

}  // namespace KCpu
