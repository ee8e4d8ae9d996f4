// The engines behind clean_text: internal to the cleaning module. Each entry
// takes the kernel level whose code it runs; dispatch.cpp holds clean_text
// and the one table that says which engine serves which option set at which
// level, running which of its code.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cleaning/cleaning_options.h"
#include "cpu/kernel.h"

// The masks engine is written in GCC's and Clang's vector types for x86-64;
// other builds have the stops engine alone.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define PREVADEL_MASKS_ENGINE 1
#endif

namespace prevadel::detail {

enum class Engine { stops, masks };

// Which engine runs which of its code.
struct EngineChoice {
  Engine engine;
  cpu::Kernel code;
  bool operator==(const EngineChoice&) const = default;
};

// What clean_text runs for `options` at `kernel` on this processor.
EngineChoice choose_engine(const CleaningOptions& options, cpu::Kernel kernel);

// The stops engine (stops.cpp), for every option set: its stop bytes found
// one byte at a time (`code` portable), by 16-byte compares (sse2) or by
// 32-byte table look-ups with whole stop-free blocks copied in one loop
// (avx2). A higher `code` runs the highest of these at or below it.
std::string clean_by_stops(std::string_view text, const CleaningOptions& options, cpu::Kernel code);

#if PREVADEL_MASKS_ENGINE
// Whether the masks engine (masks.cpp) serves `options`: they neither keep
// the break marks nor keep numbers whole, and the marks fit its tables.
bool masks_serve(const CleaningOptions& options);

// The masks engine: its blocks classified and written in two 32-byte halves
// (`code` avx2) or in one 64-byte vector (avx512). Requires masks_serve(options),
// a processor of that level with BMI1, POPCNT and fast BMI2 (processor.h).
std::string clean_by_masks(std::string_view text, const CleaningOptions& options, cpu::Kernel code);
#endif

// The pipeline's last step on a buffer the engines wrote into (trim.cpp):
// `out` holds `size` bytes of cleaned text (and maybe spare bytes after
// them). Returns them without the white space at both ends, with one final
// LF, or empty when nothing is left.
std::string trim_and_terminate(std::string&& out, std::size_t size);

}  // namespace prevadel::detail
