// What the processor offers, asked once: the instruction sets that the vector
// code of the other modules is compiled for (with target attributes) and may
// run only where they are there. Most code asks for a kernel level instead
// (kernel.h); this is what the levels are made of, and the one fact that is
// no level: whether the bit gather and scatter are fast.
#pragma once

namespace prevadel::cpu {

// Each flag: the processor has the instructions and the system saves their
// registers. All false on processors other than x86.
struct Processor {
  bool sse2 = false;
  bool ssse3 = false;
  bool popcnt = false;
  bool avx2 = false;
  bool bmi1 = false;
  bool bmi2 = false;
  // BMI2's bit gather and scatter (pext, pdep) take a few cycles: Intel's
  // processors since they have them, AMD's from family 19h (before, they are
  // microcoded and take hundreds of cycles, slower than doing without).
  bool fast_pdep_pext = false;
  bool avx512f = false;
  bool avx512bw = false;
  bool avx512vbmi = false;
  bool avx512vbmi2 = false;
};

// Returns this processor's flags. Safe to call at any time, also while the
// program's static objects are constructed.
const Processor& processor();

}  // namespace prevadel::cpu
