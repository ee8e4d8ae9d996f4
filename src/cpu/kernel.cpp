/*
 * Reduces the processor's flags to one ordered level, found once, which a program-wide atomic can
 * override downwards but not upwards.
 */
#include "cpu/kernel.h"

#include <atomic>
#include <cstddef>
#include <ostream>

#include "cpu/processor.h"

namespace prevadel::cpu {

namespace {

Kernel detect_best() {
  const Processor& p = processor();
  // Stops at the first missing step, so a level implies those below: AVX-512 F without VBMI2 still
  // gives avx2.
  if (!p.sse2) return Kernel::portable;
  if (!p.ssse3) return Kernel::sse2;
  if (!p.avx2) return Kernel::ssse3;
  if (!(p.avx512f && p.avx512bw && p.avx512vbmi && p.avx512vbmi2 && p.popcnt)) return Kernel::avx2;
  return Kernel::avx512;
}

// The level use_kernel() chose, or -1 for best_kernel(): constant-initialised,
// so it holds before any static object's constructor asks.
constinit std::atomic<int> chosen{-1};

}  // namespace

std::string_view kernel_name(Kernel kernel) {
  switch (kernel) {
    case Kernel::portable: return "portable";
    case Kernel::sse2: return "sse2";
    case Kernel::ssse3: return "ssse3";
    case Kernel::avx2: return "avx2";
    case Kernel::avx512: return "avx512";
  }
  return "?";
}

std::ostream& operator<<(std::ostream& out, Kernel kernel) { return out << kernel_name(kernel); }

Kernel best_kernel() {
  // Detected on the first call, so static constructors elsewhere may ask too.
  static const Kernel best = detect_best();
  return best;
}

std::span<const Kernel> processor_kernels() {
  // Relies on ALL_KERNELS following the enumerators' order from 0: best avx2 is 3, giving the
  // first 4 entries.
  return std::span<const Kernel>(ALL_KERNELS).first(static_cast<std::size_t>(best_kernel()) + 1);
}

Kernel active_kernel() {
  const int level = chosen.load(std::memory_order_relaxed);
  return level < 0 ? best_kernel() : static_cast<Kernel>(level);
}

void use_kernel(Kernel kernel) {
  // Capped so that no level needing absent instructions is stored: avx2 asked where ssse3 is best
  // stores ssse3.
  chosen.store(static_cast<int>(kernel < best_kernel() ? kernel : best_kernel()), std::memory_order_relaxed);
}

}  // namespace prevadel::cpu
