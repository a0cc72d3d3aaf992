// What a benchmark asks of the system about its own process: the most memory
// it has held, and its own program file, to run itself again as a fresh
// child. One file per system; Windows' headers stay in PeakMemoryWin32.cpp.
#ifndef QUORREL_BENCH_PEAKMEMORY_H
#define QUORREL_BENCH_PEAKMEMORY_H

#include <string>

namespace PeakMemory {

// The most physical memory the process has held since it started, in bytes
// (Linux: VmHWM of /proc/self/status; Windows: the peak working set); -1
// when the system does not say.
long long PeakBytes();

// The running program's own file, as a path that starts it again.
std::string ThisProgram();

}  // namespace PeakMemory

#endif
