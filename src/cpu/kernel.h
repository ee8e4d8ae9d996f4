// The kernel levels: the processor's vector instructions as a few ordered
// steps. Each engine with vector code (the cleaning engines, the UTF-8 block
// kernels) runs, at a level, the best code it has for that level; every level
// has all the instructions of the levels below it. The level in use is the
// processor's best unless a test or a benchmark lowers it.
//
// Why these five: each is a step at which some engine gains code of its own,
// and each stands for processors still in use.
//   portable  nothing chosen at run time: the code that processors other than
//             x86 run (on x86-64 the stops engine's copies still use SSE2, the
//             baseline). On x86 it is there so that tests cover that code.
//   sse2      the x86-64 baseline: the stops engine classifies 16 bytes at a
//             time. The UTF-8 kernels need byte shuffles: the portable code
//             (AMD's processors before Bulldozer stop here).
//   ssse3     and byte shuffles: the UTF-8 kernels in 16-byte vectors.
//   avx2      and 32-byte vectors: the stops engine's table classifier and
//             whole-block copies, the UTF-8 kernels' 32-byte vectors, and,
//             where the bit gather and scatter are fast (processor.h), the
//             masks engine's AVX2 code.
//   avx512    and AVX-512 F, BW, VBMI and VBMI2 (byte masks, byte
//             compression): the masks engine and the UTF-8 kernels decide a
//             64-byte block in one vector.
#pragma once

#include <array>
#include <iosfwd>
#include <span>
#include <string_view>

namespace prevadel::cpu {

enum class Kernel { portable, sse2, ssse3, avx2, avx512 };

// Every level, lowest first.
inline constexpr std::array<Kernel, 5> ALL_KERNELS = {Kernel::portable, Kernel::sse2, Kernel::ssse3,
                                                      Kernel::avx2, Kernel::avx512};

// The level's name as in the list above ("portable", "sse2", ...).
std::string_view kernel_name(Kernel kernel);
std::ostream& operator<<(std::ostream& out, Kernel kernel);

// Returns the highest level whose instructions this processor has.
Kernel best_kernel();

// Returns every level up to best_kernel(), lowest first: those that tests
// and benchmarks compare.
std::span<const Kernel> processor_kernels();

// Returns the level in use: best_kernel() unless use_kernel() lowered it.
Kernel active_kernel();

// Makes later calls of every engine run at `kernel`, lowered to best_kernel()
// when above it. For tests and benchmarks that compare the levels; the level
// is one for the whole program.
void use_kernel(Kernel kernel);

// use_kernel() for a scope: the level in use before comes back at its end.
class ScopedKernel {
 public:
  explicit ScopedKernel(Kernel kernel) : before_(active_kernel()) { use_kernel(kernel); }
  ~ScopedKernel() { use_kernel(before_); }
  ScopedKernel(const ScopedKernel&) = delete;
  ScopedKernel& operator=(const ScopedKernel&) = delete;

 private:
  Kernel before_;
};

}  // namespace prevadel::cpu
