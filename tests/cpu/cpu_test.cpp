#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "cpu/kernel.h"
#include "cpu/processor.h"

namespace prevadel::cpu {
namespace {

TEST(KernelLevels, UseKernelLowersButNeverRaises) {
  const Kernel best = best_kernel();
  for (Kernel k : ALL_KERNELS) {
    {
      ScopedKernel scope(k);
      EXPECT_EQ(active_kernel(), k <= best ? k : best) << kernel_name(k);
      ScopedKernel lowest(Kernel::portable);
      EXPECT_EQ(active_kernel(), Kernel::portable);
    }
    EXPECT_EQ(active_kernel(), best) << "after " << kernel_name(k);
  }
  ASSERT_FALSE(processor_kernels().empty());
  EXPECT_EQ(processor_kernels().front(), Kernel::portable);
  EXPECT_EQ(processor_kernels().back(), best);
}

// x86-64 has SSE2 by definition: a lower level there means the detection
// failed (as it would where the runtime's processor table stays empty).
TEST(KernelLevels, X86HasAtLeastItsBaseline) {
#if defined(__x86_64__) || defined(_M_X64)
  EXPECT_GE(best_kernel(), Kernel::sse2) << kernel_name(best_kernel());
  EXPECT_TRUE(processor().sse2);
#else
  GTEST_SKIP() << "not x86-64";
#endif
}

// Linux's own reading of the same processor (the first entry of
// /proc/cpuinfo: its flags, vendor and family) is the oracle of each flag.
TEST(KernelLevels, ProcessorFlagsAreThoseLinuxReports) {
#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
  std::ifstream info("/proc/cpuinfo");
  std::map<std::string, std::string> fields;
  for (std::string line; std::getline(info, line) && !line.empty();) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    key.erase(key.find_last_not_of(" \t") + 1);
    fields[key] = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
  }
  ASSERT_TRUE(fields.count("flags") && fields.count("vendor_id") && fields.count("cpu family"))
      << "/proc/cpuinfo lacks its fields";
  std::istringstream words(fields["flags"]);
  const std::set<std::string> flags{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
  const Processor& p = processor();
  const struct {
    const char* flag;
    bool detected;
  } rows[] = {{"sse2", p.sse2},         {"ssse3", p.ssse3},           {"popcnt", p.popcnt},
              {"avx2", p.avx2},         {"bmi1", p.bmi1},             {"bmi2", p.bmi2},
              {"avx512f", p.avx512f},   {"avx512bw", p.avx512bw},     {"avx512vbmi", p.avx512vbmi},
              {"avx512_vbmi2", p.avx512vbmi2}};
  for (const auto& row : rows) EXPECT_EQ(row.detected, flags.count(row.flag) == 1) << row.flag;
  // Linux gives the family as the sum of the base and the extended one.
  const bool fast = flags.count("bmi2") == 1 && (fields["vendor_id"] == "GenuineIntel" ||
                                                 (fields["vendor_id"] == "AuthenticAMD" && std::stoi(fields["cpu family"]) >= 0x19));
  EXPECT_EQ(p.fast_pdep_pext, fast) << fields["vendor_id"] << " family " << fields["cpu family"];
#else
  GTEST_SKIP() << "the oracle is Linux's /proc/cpuinfo on x86";
#endif
}

}  // namespace
}  // namespace prevadel::cpu
