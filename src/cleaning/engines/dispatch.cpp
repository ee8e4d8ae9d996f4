// clean_text: the engine and the code for the options at the kernel level in
// use, from one table.
#include "cleaning/cleaning.h"
#include "cleaning/engines/engines.h"
#include "cpu/processor.h"

#include <iterator>

namespace prevadel {

namespace detail {

namespace {

using cpu::Kernel;

// The masks engine's block logic runs on the bit instructions; without fast
// bit gather and scatter it is slower than the stops engine.
bool has_fast_bit_instructions() {
  const cpu::Processor& p = cpu::processor();
  return p.bmi1 && p.bmi2 && p.popcnt && p.fast_pdep_pext;
}

bool any_options(const CleaningOptions&) { return true; }

// A row serves the option sets that `takes` accepts at the levels from
// `lowest` up, where the processor has what `bit_instructions` asks.
struct Route {
  bool (*takes)(const CleaningOptions&);
  Kernel lowest;
  bool bit_instructions;
  EngineChoice choice;
};

// The first row that serves the options at the level runs. The masks engine
// decides a block in bit masks for the option sets that neither keep the
// marks nor keep numbers whole; the stops engine serves every set
// everywhere, at the best of its three codes that the level allows.
constexpr Route ROUTES[] = {
    // option sets  levels from      bit instr.  engine          its code
#if PREVADEL_MASKS_ENGINE
    {masks_serve,   Kernel::avx512,   true,      {Engine::masks, Kernel::avx512}},
    {masks_serve,   Kernel::avx2,     true,      {Engine::masks, Kernel::avx2}},
#endif
    {any_options,   Kernel::avx2,     false,     {Engine::stops, Kernel::avx2}},
    {any_options,   Kernel::sse2,     false,     {Engine::stops, Kernel::sse2}},
    {any_options,   Kernel::portable, false,     {Engine::stops, Kernel::portable}},
};

}  // namespace

EngineChoice choose_engine(const CleaningOptions& options, Kernel kernel) {
  static const bool fast_bits = has_fast_bit_instructions();
  for (const Route& route : ROUTES)
    if (kernel >= route.lowest && (!route.bit_instructions || fast_bits) && route.takes(options)) return route.choice;
  return ROUTES[std::size(ROUTES) - 1].choice;  // not reached: the last row serves everything
}

}  // namespace detail

std::string clean_text(std::string_view text, const CleaningOptions& options) {
  const detail::EngineChoice choice = detail::choose_engine(options, cpu::active_kernel());
#if PREVADEL_MASKS_ENGINE
  if (choice.engine == detail::Engine::masks) return detail::clean_by_masks(text, options, choice.code);
#endif
  return detail::clean_by_stops(text, options, choice.code);
}

}  // namespace prevadel
