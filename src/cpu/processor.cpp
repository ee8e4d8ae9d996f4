// The only place that asks the processor what it has (CPUID, through GCC's
// and Clang's __builtin_cpu_supports where it knows the feature).
#include "cpu/processor.h"

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#define PREVADEL_CPU_X86 1
#endif

namespace prevadel::cpu {

namespace {

#if PREVADEL_CPU_X86
// AMD's family: the base family plus the extended one (CPUID leaf 1).
unsigned amd_family() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;
  return ((eax >> 8) & 0xF) + ((eax >> 20) & 0xFF);
}
#endif

Processor detect() {
  Processor p;
#if PREVADEL_CPU_X86
  // The builtins read a table that a constructor of the runtime fills, which
  // may not have run yet when a static object of ours asks.
  __builtin_cpu_init();
  p.sse2 = __builtin_cpu_supports("sse2");
  p.ssse3 = __builtin_cpu_supports("ssse3");
  p.popcnt = __builtin_cpu_supports("popcnt");
  p.avx2 = __builtin_cpu_supports("avx2");
  p.bmi1 = __builtin_cpu_supports("bmi");
  p.bmi2 = __builtin_cpu_supports("bmi2");
  p.fast_pdep_pext = p.bmi2 && (__builtin_cpu_is("intel") || (__builtin_cpu_is("amd") && amd_family() >= 0x19));
  p.avx512f = __builtin_cpu_supports("avx512f");
  p.avx512bw = __builtin_cpu_supports("avx512bw");
  p.avx512vbmi = __builtin_cpu_supports("avx512vbmi");
  p.avx512vbmi2 = __builtin_cpu_supports("avx512vbmi2");
#endif
  return p;
}

}  // namespace

const Processor& processor() {
  static const Processor detected = detect();
  return detected;
}

}  // namespace prevadel::cpu
