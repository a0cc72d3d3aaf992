// The scaler's insides that its tests and benchmarks reach: a draw in a
// chosen number of bands of rows and with a chosen version of the loops that
// weigh picture rows. Only KScaledView.cpp, its tests and its benchmarks
// include this header.
#ifndef QUORREL_IMAGE_KSCALEDVIEWKERNEL_H
#define QUORREL_IMAGE_KSCALEDVIEWKERNEL_H

#include <cstddef>
#include <cstdint>

#include "KCpu.h"
#include "KScaledView.h"

namespace KScaledViewKernel {

// The versions of the row loops, one per instruction set; DrawPart runs the
// widest the processor runs (KCpu::Widest).
inline constexpr KCpu::KIsa Versions[] = {KCpu::KIsa::Portable, KCpu::KIsa::Avx2, KCpu::KIsa::Avx512};

// The most bands, each on a thread, that DrawPart splits a part into: the
// draw is bound by memory more than by the processor, and a few threads
// already take what the memory gives.
constexpr int MostBands = 4;

// The bands DrawPart splits part into: 1 for a part whose draw is short
// beside the start of a thread, else min(hardware threads, MostBands), and
// never more than the part's rows.
int BandsFor(const KRgb& picture, const KShownPart& part);

// How DrawPartWith draws.
struct KChoices {
  // The row loops' version: one of Versions that KCpu::Runs.
  KCpu::KIsa Isa = KCpu::KIsa::Portable;
  // The part's rows are split into this many bands (1 or more) of nearly
  // equal height. The first band runs on this thread and each other on a
  // thread of its own; a band whose thread cannot be started runs on this
  // thread too, so the result is the same whatever the threads do.
  int Bands = 1;
  // 64-bit column sums, which a picture more than 16 843 009 rows high needs
  // (DrawPart takes them only there, and so does this without the choice);
  // 32-bit ones hold 255 x the rows' total of any other.
  bool WideSums = false;
};

// DrawPart as chosen.
void DrawPartWith(const KChoices& choices, const KRgb& picture, const KShownPart& part, uint32_t* target,
                  std::ptrdiff_t stride);

}  // namespace KScaledViewKernel

#endif
