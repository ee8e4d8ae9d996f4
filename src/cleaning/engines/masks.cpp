// The masks engine. Where the stops engine (stops.cpp) stops at every mark,
// blank run and line break and branches on it, this one decides the fate of
// all 64 bytes of a block at once, in bit masks (bit i for byte i), and then
// writes the bytes that stay:
//
//  1. classify: masks of the line breaks, blanks, tabs, marks and white
//     space (all bytes of a multi-byte character, a character that runs
//     into the next block carrying its bits over) and opening brackets;
//  2. spans: their bytes leave the keep mask. For the default rule ("[...]"
//     alone) every block finds them by bit operations on its "[", "]" and LF
//     masks, searching only from a "[" whose line runs past the block; for
//     the other rules, the blocks with an opening mark (or a span running in
//     from the block before) find the span ends one by one. The other masks
//     are then gathered (BMI2 pext) so that the steps below see the text
//     without its spans, as the step-by-step order has it;
//  3. break and collapse: a run of marks with the white space after it is
//     taken whole: its first byte becomes the LF, the rest goes; an LF that
//     follows an LF of the break's result goes (the collapse);
//  4. squeeze: a run of blanks and tabs keeps its last byte (a blank when the
//     run is longer than one), which goes when an LF follows it, unless it
//     is a single tab;
//  5. the decisions are scattered back over the block's bytes (pdep) and the
//     kept bytes are packed 8 at a time by a shuffle table.
//
// Every step looks back only, with one bit of state carried from the block
// before, except the squeeze, whose run may go on in the next block: the
// byte that stands for a run at a block's end is held back and written (or
// not) when the next block shows what follows it. The trim is the same as
// the stops engine's.
//
// Option sets that keep the marks (a kept run of marks may gain an LF: the
// output outgrows the block) or keep numbers whole (a mark's fate depends on
// the character after it) are left to the stops engine, as are processors
// without AVX2 or with a slow bit gather (dispatch.cpp).
#include "cleaning/engines/engines.h"

#if PREVADEL_MASKS_ENGINE

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "cleaning/cleaning.h"
#include "cleaning/engines/bracket_spans.h"
#include "cpu/pack_shuffles.h"
#include "unicode/utf8.h"
#include "unicode/white_space.h"

// The block logic needs the bit instructions only; each vector width has its
// classification and its writing.
#define PREVADEL_BITS_TARGET __attribute__((target("bmi,bmi2,popcnt")))
#define PREVADEL_AVX2_TARGET __attribute__((target("avx2,bmi,bmi2,popcnt")))
#define PREVADEL_AVX512_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi2,avx2,bmi,bmi2,popcnt")))

namespace prevadel::detail {

namespace {

using u8 = unsigned char;
using u64 = std::uint64_t;

constexpr std::size_t BLOCK = 64;

// The shuffles that pack the kept bytes of 8 to the front.
constexpr const cpu::PackShuffles& PACK = cpu::PACK_SHUFFLES;

// The classification tables of a set of break marks. ASCII marks and ASCII
// white space are found by two 16-entry look-ups (by each byte's low and high
// half): bits 0-2 of the entries stand for the high halves of marks, bits
// 4-7 for those of white space, and bit 3 finds the lead bytes of the rarer
// multi-byte white space (C2, E1, E2; and C1, which valid text lacks). A
// three-byte mark is its first two bytes (one of up to two pairs) and a third
// byte from a set, looked up the same way.
constexpr u8 MARK_BITS = 0x07;
constexpr u8 RARE_LEAD = 0x08;
constexpr u8 WHITE_SPACE_BITS = 0xF0;

struct MarkTables {
  bool ok = false;
  // Each table is 16 entries, repeated for each 16-byte lane of a vector.
  alignas(64) u8 ascii_lo[64] = {};
  alignas(64) u8 ascii_hi[64] = {};
  int groups = 0;
  u8 lead[2] = {};
  u8 second[2] = {};
  // By the low half of the third byte: bit (high half - 8) for the first
  // pair's set, that bit + 4 for the second's.
  alignas(64) u8 third_lo[64] = {};
};

// Gives `c` (ASCII) a bit among `count` bits from `first` in the tables.
bool add_ascii(MarkTables& t, u8 c, int first, int count) {
  const int h = c >> 4;
  int bit = -1;
  for (int b = first; b < first + count; ++b)
    if (t.ascii_hi[h] & (1u << b)) bit = b;
  if (bit < 0) {
    for (int b = first; b < first + count && bit < 0; ++b) {
      bool used = false;
      for (int other = 0; other < 16; ++other) used = used || (t.ascii_hi[other] & (1u << b));
      if (!used) bit = b;
    }
    if (bit < 0) return false;
    t.ascii_hi[h] |= u8(1u << bit);
  }
  t.ascii_lo[c & 15] |= u8(1u << bit);
  return true;
}

MarkTables build_tables(BreakMarks set) {
  MarkTables t;
  for (int c = 0; c < 0x80; ++c)
    if (unicode::WHITE_SPACE_FIRST_BYTE.kind[c] == 1 && !add_ascii(t, u8(c), 4, 4)) return t;
  for (char32_t c : break_marks(set)) {
    std::string enc;
    unicode::append(enc, c);
    if (enc.size() == 1) {
      if (!add_ascii(t, u8(enc[0]), 0, 3)) return t;
      continue;
    }
    if (enc.size() != 3) return t;
    const u8 lead = u8(enc[0]), second = u8(enc[1]), third = u8(enc[2]);
    int g = 0;
    while (g < t.groups && !(t.lead[g] == lead && t.second[g] == second)) ++g;
    if (g == t.groups) {
      if (t.groups == 2) return t;
      t.lead[g] = lead;
      t.second[g] = second;
      ++t.groups;
    }
    t.third_lo[third & 15] |= u8(1u << ((third >> 4) - 8 + 4 * g));
  }
  t.ascii_hi[0xC] |= RARE_LEAD;
  t.ascii_hi[0xE] |= RARE_LEAD;
  t.ascii_lo[0x1] |= RARE_LEAD;
  t.ascii_lo[0x2] |= RARE_LEAD;
  for (int i = 16; i < 64; ++i) {
    t.ascii_lo[i] = t.ascii_lo[i % 16];
    t.ascii_hi[i] = t.ascii_hi[i % 16];
    t.third_lo[i] = t.third_lo[i % 16];
  }
  t.ok = true;
  return t;
}

const MarkTables& mark_tables(BreakMarks set) {
  static const MarkTables common = build_tables(BreakMarks::common);
  static const MarkTables sentence_end = build_tables(BreakMarks::sentence_end);
  return set == BreakMarks::common ? common : sentence_end;  // as break_marks() falls back
}

// Every byte value repeated over 32 bytes, built at run time: the AVX2 code
// compares with these in memory. A constant vector known to the compiler is
// instead built anew in every block's call (two vector instructions each, on
// the port the shuffles need), the 16 vector registers being too few to keep
// them all.
struct Splats {
  alignas(32) u8 of[256][32];
  // To spread a 64-bit mask over bytes: the shuffles that give each byte of
  // a 32-byte half its mask byte, and each byte's bit in it.
  alignas(32) u8 spread[2][32];
  alignas(32) u8 bit[32];
  Splats() {
    for (int c = 0; c < 256; ++c) std::memset(of[c], c, sizeof of[c]);
    for (int i = 0; i < 32; ++i) {
      spread[0][i] = u8(i / 8);
      spread[1][i] = u8(4 + i / 8);
      bit[i] = u8(1u << (i % 8));
    }
  }
};

const Splats& splats() {
  static const Splats s;
  return s;
}

// The masks of one block that classify() fills, bit i for byte i. Those of
// multi-byte characters mark their first byte only.
struct Classes {
  u64 open = 0;    // the first bytes of the rule's opening marks
  u64 close = 0;   // "]"
  u64 lf = 0;
  u64 blank = 0;   // blanks and tabs
  u64 tab = 0;
  u64 mark = 0;    // ASCII marks
  u64 mark3 = 0;   // three-byte marks
  u64 ws = 0;      // ASCII white space
  u64 ws2 = 0;     // two-byte white space
  u64 ws3 = 0;     // three-byte white space
};

PREVADEL_AVX2_TARGET inline std::uint32_t bits(__m256i v) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
}
PREVADEL_AVX2_TARGET inline __m256i load(const u8* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
PREVADEL_AVX2_TARGET inline __m256i table(const u8* t) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(t));
}
PREVADEL_AVX512_TARGET inline __mmask64 is512(__m512i x, u8 c) {
  return _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(static_cast<char>(c)));
}
PREVADEL_AVX512_TARGET inline __m512i table512(const u8* t) { return _mm512_load_si512(t); }
// By the high half of a continuation byte (8 to B), its bit in the third-byte
// tables.
alignas(64) constexpr u8 THIRD_HIGH_HALF[64] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x22, 0x44, 0x88, 0, 0, 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x22, 0x44, 0x88, 0, 0, 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x22, 0x44, 0x88, 0, 0, 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x22, 0x44, 0x88, 0, 0, 0, 0};

class MasksCleaner {
 public:
  MasksCleaner(std::string_view text, const CleaningOptions& options, cpu::Kernel code)
      : begin_(unicode::bytes(text)),
        size_(text.size()),
        prefix_(bracket_prefix(options.rule)),
        tables_(mark_tables(options.break_marks)),
        splats_(splats()),
        brackets_(options.rule == BracketRule::all_brackets),
        break_(options.break_lines),
        squeeze_(options.squeeze_blanks),
        square_only_(!brackets_ && prefix_.empty()),
        one_vector_(code >= cpu::Kernel::avx512) {}

  std::string run() {
    // The blocks are written into a small buffer that stays in the cache and
    // appended from there, a part of the text at a time: the result's memory
    // is written once, not first cleared by a resize and then written over.
    std::string out;
    out.reserve(size_ + 1);
    const std::size_t part = size_ < PART ? size_ : PART;
    const std::unique_ptr<u8[]> buffer(new u8[part + 2 * BLOCK]);  // the held byte, the last stores' reach
    for (std::size_t pos = 0; pos < size_; pos += part) {
      const std::size_t until = size_ - pos < part ? size_ : pos + part;
      u8* const o = buffer.get();
      const u8* end = clean_part(pos, until, o);
      out.append(reinterpret_cast<const char*>(buffer.get()), static_cast<std::size_t>(end - buffer.get()));
    }
    return trim_and_terminate(std::move(out), out.size());
  }

 private:
  // What becomes of a block's bytes: bit i for byte i.
  struct Decision {
    u64 stays = 0;     // written
    u64 to_lf = 0;     // written as an LF
    u64 to_blank = 0;  // written as a blank
    u8 held = 0;       // the byte held back from the block before, written first; 0: none
  };

  static constexpr std::size_t PART = std::size_t{64} << 10;  // a multiple of BLOCK
  static constexpr std::uintptr_t AHEAD = 2048;

  // Asks for the text AHEAD bytes past `p` (maybe past its end: a prefetch
  // never faults). The processor's own prefetching lags behind a read at
  // this pace: on text larger than the caches, asking ahead made the blocks
  // with breaking off up to 1.8 times as fast.
  static void prefetch_ahead(const u8* p) {
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(p) + AHEAD), _MM_HINT_T0);
  }

  // Cleans the text from `pos` up to `until` into `o` with the code for the
  // kernel and the options; returns the end of what it wrote.
  u8* clean_part(std::size_t pos, std::size_t until, u8* o) {
    if (one_vector_) {
      if (break_) return square_only_ ? clean_avx512<true, true>(pos, until, o) : clean_avx512<true, false>(pos, until, o);
      return square_only_ ? clean_avx512<false, true>(pos, until, o) : clean_avx512<false, false>(pos, until, o);
    }
    if (break_) return square_only_ ? clean_avx2<true, true>(pos, until, o) : clean_avx2<true, false>(pos, until, o);
    return square_only_ ? clean_avx2<false, true>(pos, until, o) : clean_avx2<false, false>(pos, until, o);
  }

  // Cleans the text from `pos` up to `until` (BLOCK bytes at a time, the last
  // block maybe fewer) into `o`; returns the end of what it wrote. Whole
  // blocks whose classification may read the two bytes after them (those
  // before `whole_until`) are read where they lie; the rest from a copy
  // padded with zeros (which are none of the classes). A macro rather than a
  // template: the loop must carry each vector width's target attribute for
  // its block function to be inlined. `Break` (options.break_lines) and
  // `Square` (square_only_) are constants, so that the blocks of the other
  // settings carry none of their work, nor their tests.
  //
  // Each whole block is written after the next one is decided: the
  // decision's chain of dependent steps is long, and this way the writing of
  // the block before, whose inputs are ready, fills the wait (the processor
  // does not look far enough ahead to overlap the two blocks by itself).
#define PREVADEL_CLEAN_PART(decide_block, write_block)                                    \
  const std::size_t whole_until = size_ < BLOCK + 2 ? 0 : std::min(until, size_ - (BLOCK + 1)); \
  const u8* decided = begin_ + pos;                                                       \
  Decision d{};                                                                           \
  for (; pos < whole_until; pos += BLOCK) {                                               \
    prefetch_ahead(begin_ + pos);                                                         \
    const Decision next = decide_block(begin_ + pos, pos, BLOCK);                         \
    o = write_block(decided, d, o);                                                       \
    decided = begin_ + pos;                                                               \
    d = next;                                                                             \
  }                                                                                       \
  o = write_block(decided, d, o);                                                         \
  while (pos < until) {                                                                   \
    const std::size_t len = size_ - pos < BLOCK ? size_ - pos : BLOCK;                    \
    u8 pad[BLOCK + 32] = {};                                                              \
    std::memcpy(pad, begin_ + pos, size_ - pos < BLOCK + 2 ? size_ - pos : BLOCK + 2);    \
    o = write_block(pad, decide_block(pad, pos, len), o);                                 \
    pos += len;                                                                           \
  }                                                                                       \
  return o;

  template <bool Break, bool Square>
  PREVADEL_AVX2_TARGET u8* clean_avx2(std::size_t pos, std::size_t until, u8* o) {
    PREVADEL_CLEAN_PART((decide_block_avx2<Break, Square>), write_block_avx2<Break>)
  }
  template <bool Break, bool Square>
  PREVADEL_AVX512_TARGET u8* clean_avx512(std::size_t pos, std::size_t until, u8* o) {
    PREVADEL_CLEAN_PART((decide_block_avx512<Break, Square>), write_block_avx512<Break>)
  }
#undef PREVADEL_CLEAN_PART

  // Decides the block b[0..len) that lies at `pos` in the text (b is the
  // text there, or a padded copy).
  template <bool Break, bool Square>
  PREVADEL_AVX2_TARGET __attribute__((always_inline)) inline Decision decide_block_avx2(const u8* b, std::size_t pos, std::size_t len) {
    return decide<Break, Square>(classify_avx2<Break, Square>(b), pos, len);
  }
  template <bool Break, bool Square>
  PREVADEL_AVX512_TARGET __attribute__((always_inline)) inline Decision decide_block_avx512(const u8* b, std::size_t pos, std::size_t len) {
    return decide<Break, Square>(classify_avx512<Break, Square>(b), pos, len);
  }

  // Writes the block b[0..64) as `d` decided it into `o`, after the byte
  // held back from the block before; returns the end of what it wrote.
  template <bool Break>
  PREVADEL_AVX2_TARGET __attribute__((always_inline)) inline u8* write_block_avx2(const u8* b, const Decision& d, u8* o) {
    if (d.held != 0) *o++ = d.held;
    return d.stays != 0 ? write_avx2<Break>(b, d, o) : o;
  }
  template <bool Break>
  PREVADEL_AVX512_TARGET __attribute__((always_inline)) inline u8* write_block_avx512(const u8* b, const Decision& d, u8* o) {
    if (d.held != 0) *o++ = d.held;
    return d.stays != 0 ? write_avx512<Break>(b, d, o) : o;
  }

  // The bytes of `x` equal to `c`, all ones or all zeros.
  PREVADEL_AVX2_TARGET __m256i is(__m256i x, u8 c) const { return _mm256_cmpeq_epi8(x, splat(c)); }
  PREVADEL_AVX2_TARGET __m256i splat(u8 c) const { return table(splats_.of[c]); }
  // Bit 32 * half + i of the 64-bit mask repeated in `m` as byte i, all
  // ones or all zeros.
  PREVADEL_AVX2_TARGET __m256i byte_mask(__m256i m, int half) const {
    const __m256i bit = table(splats_.bit);
    return _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_shuffle_epi8(m, table(splats_.spread[half])), bit), bit);
  }

  // is() for the classes of every rule and setting. Without breaking, the
  // registers are enough to keep their constants across blocks: compile-time
  // ones then leave the loop.
  template <bool Break>
  PREVADEL_AVX2_TARGET __m256i is_common(__m256i x, char ch) const {
    return Break ? is(x, u8(ch)) : _mm256_cmpeq_epi8(x, _mm256_set1_epi8(ch));
  }

  // Classifies b[0..64), reading b[64] and b[65] too.
  template <bool Break, bool Square>
  PREVADEL_AVX2_TARGET __attribute__((always_inline)) inline Classes classify_avx2(const u8* b) const {
    Classes c;
    const bool brackets = !Square && brackets_;
    const __m256i low4 = splat(0x0F);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ascii_lo = table(tables_.ascii_lo);
    const __m256i ascii_hi = table(tables_.ascii_hi);
    const __m256i third_hi = table(THIRD_HIGH_HALF);
#pragma GCC unroll 2
    for (std::size_t k = 0; k < BLOCK; k += 32) {
      const __m256i x0 = load(b + k);
      const __m256i x1 = load(b + k + 1);
      const __m256i x2 = load(b + k + 2);
      c.lf |= u64(bits(is_common<Break>(x0, '\n'))) << k;
      c.tab |= u64(bits(is_common<Break>(x0, '\t'))) << k;
      c.blank |= u64(bits(is_common<Break>(x0, ' '))) << k;  // the tabs join below
      __m256i open = is_common<Break>(x0, '[');
      const __m256i e3_80 = _mm256_and_si256(is(x0, 0xE3), is(x1, 0x80));
      if (brackets) {
        // "(", "【" (E3 80 90), "（" (EF BC 88)
        open = _mm256_or_si256(open, is(x0, '('));
        open = _mm256_or_si256(open, _mm256_and_si256(e3_80, is(x2, 0x90)));
        open = _mm256_or_si256(open, _mm256_and_si256(_mm256_and_si256(is(x0, 0xEF), is(x1, 0xBC)), is(x2, 0x88)));
      }
      c.open |= u64(bits(open)) << k;
      c.close |= u64(bits(is_common<Break>(x0, ']'))) << k;
      if constexpr (Break) {
        const __m256i a = _mm256_and_si256(_mm256_shuffle_epi8(ascii_lo, _mm256_and_si256(x0, low4)),
                                           _mm256_shuffle_epi8(ascii_hi, _mm256_and_si256(_mm256_srli_epi16(x0, 4), low4)));
        c.mark |= u64(~bits(_mm256_cmpeq_epi8(_mm256_and_si256(a, splat(MARK_BITS)), zero))) << k;
        // White space has bits in the entry's high half only: adding 0x70
        // carries any of them into bit 7.
        static_assert(WHITE_SPACE_BITS == 0xF0);
        c.ws |= u64(bits(_mm256_adds_epu8(a, splat(0x70)))) << k;
        const __m256i in_sets =
            _mm256_and_si256(_mm256_shuffle_epi8(table(tables_.third_lo), _mm256_and_si256(x2, low4)),
                             _mm256_shuffle_epi8(third_hi, _mm256_and_si256(_mm256_srli_epi16(x2, 4), low4)));
        __m256i mark3 = zero;
        for (int g = 0; g < tables_.groups; ++g) {
          const __m256i in_set = _mm256_and_si256(in_sets, splat(u8(0x0F << (4 * g))));
          mark3 = _mm256_or_si256(mark3, _mm256_andnot_si256(_mm256_cmpeq_epi8(in_set, zero),
                                                             _mm256_and_si256(is(x0, tables_.lead[g]),
                                                                              is(x1, tables_.second[g]))));
        }
        c.mark3 |= u64(bits(mark3)) << k;
        // U+3000 (E3 80 80) is common in Chinese text; the rest of the
        // multi-byte white space only where its lead bytes are.
        __m256i ws3 = _mm256_and_si256(e3_80, is(x2, 0x80));
        if (!_mm256_testz_si256(a, splat(RARE_LEAD))) {
          // U+0085, U+00A0
          c.ws2 |= u64(bits(_mm256_and_si256(is(x0, 0xC2), _mm256_or_si256(is(x1, 0x85), is(x1, 0xA0))))) << k;
          // U+1680 (E1 9A 80)
          ws3 = _mm256_or_si256(ws3, _mm256_and_si256(_mm256_and_si256(is(x0, 0xE1), is(x1, 0x9A)), is(x2, 0x80)));
          // U+2000..U+200A, U+2028, U+2029, U+202F (E2 80 xx); U+205F (E2 81 9F)
          const __m256i e2 = is(x0, 0xE2);
          const __m256i in_2000s = _mm256_cmpeq_epi8(_mm256_min_epu8(x2, splat(0x8A)), x2);
          const __m256i third_80 = _mm256_or_si256(
              _mm256_and_si256(in_2000s, _mm256_cmpeq_epi8(_mm256_max_epu8(x2, splat(0x80)), x2)),
              _mm256_or_si256(is(x2, 0xA8), _mm256_or_si256(is(x2, 0xA9), is(x2, 0xAF))));
          ws3 = _mm256_or_si256(ws3, _mm256_and_si256(_mm256_and_si256(e2, is(x1, 0x80)), third_80));
          ws3 = _mm256_or_si256(ws3, _mm256_and_si256(_mm256_and_si256(e2, is(x1, 0x81)), is(x2, 0x9F)));
        }
        c.ws3 |= u64(bits(ws3)) << k;
      }
    }
    c.blank |= c.tab;
    return c;
  }

  // Decides the block of `len` bytes at `pos` in the text from its classes,
  // and whether the byte held back from the block before stays.
  template <bool Break, bool Square>
  PREVADEL_BITS_TARGET __attribute__((always_inline)) inline Decision decide(const Classes& c, std::size_t pos, std::size_t len) {
    const u64 valid = _bzhi_u64(~u64(0), static_cast<unsigned>(len));
    // The bytes of removed spans go from the keep mask.
    u64 keep = valid;
    if (Square)
      keep = remove_square_spans(pos, valid, c);
    else if (span_until_ > pos || (c.open & valid) != 0)
      keep = remove_spans(pos, len, c);

    u64 mark = 0, ws = 0;
    if constexpr (Break) {
      mark = (c.mark | c.mark3 | c.mark3 << 1 | c.mark3 << 2 | mark_carry_) & valid;
      ws = (c.ws | c.ws2 | c.ws2 << 1 | c.ws3 | c.ws3 << 1 | c.ws3 << 2 | ws_carry_) & valid;
      // What the shifts above moved past the block's end.
      mark_carry_ = c.mark3 >> 62 | c.mark3 >> 63;
      ws_carry_ = c.ws3 >> 62 | (c.ws3 | c.ws2) >> 63;
    }
    u64 lf = c.lf & valid, blank = c.blank & valid, tab = c.tab & valid;

    // Gather the masks over the bytes that stay (always: a branch on
    // whether spans left holes would be mispredicted often).
    const std::size_t n = static_cast<std::size_t>(__builtin_popcountll(keep));
    if (n == 0) return {};  // all span: the state stays as it was
    mark = _pext_u64(mark, keep);
    ws = _pext_u64(ws, keep);
    lf = _pext_u64(lf, keep);
    blank = _pext_u64(blank, keep);
    tab = _pext_u64(tab, keep);
    const u64 all = _bzhi_u64(~u64(0), static_cast<unsigned>(n));
    // The masks have no bits from n on: `m >> (n - 1)` is the last bit of m.
    const unsigned to_last = static_cast<unsigned>(n - 1);

    u64 stays = all, to_lf = 0, to_blank = 0;
    u8 held = 0;
    u64 line_breaks = lf;  // where the break's result has an LF
    if constexpr (Break) {
      // The white space of a run that starts right after a mark is taken
      // with the marks (and so is a run that goes on from a taken one).
      const u64 ws_starts = ws & ~(ws << 1 | ws_in_);
      const u64 taken_starts = (ws_starts & (mark << 1 | mark_in_)) | (ws & 1 & taken_ws_in_);
      const u64 taken_ws = ws & ~(ws + taken_starts);
      const u64 taken = mark | taken_ws;
      const u64 taken_first = taken & ~(taken << 1 | taken_in_);
      const u64 kept_lf = lf & ~taken;
      const u64 collapsed = (taken_first | kept_lf) & (kept_lf << 1 | kept_lf_in_);
      line_breaks = taken_first | kept_lf;
      stays &= ~(taken & ~taken_first) & ~collapsed;
      to_lf = taken_first & ~collapsed;
      blank &= ~taken;
      mark_in_ = mark >> to_last;
      ws_in_ = ws >> to_last;
      taken_ws_in_ = taken_ws >> to_last;
      taken_in_ = taken >> to_last;
      kept_lf_in_ = kept_lf >> to_last;
    }
    if (squeeze_) {
      const u64 after_blank = blank << 1 | blank_in_;
      // The held-back byte of a run that ended with the block before.
      if (held_) {
        held_ = false;
        if (!(blank & 1) && (held_single_tab_ || !(line_breaks & 1))) held = held_byte_;
      }
      const u64 run_ends = blank & ~(blank >> 1);
      const u64 single_tabs = run_ends & ~after_blank & tab;
      stays &= ~(blank & ~run_ends) & ~(run_ends & line_breaks >> 1 & ~single_tabs);
      to_blank = run_ends & after_blank;
      blank_in_ = blank >> to_last;
      if (blank_in_ != 0) {
        held_ = true;
        held_single_tab_ = (single_tabs >> to_last) != 0;
        held_byte_ = (after_blank >> to_last & 1) != 0 || (tab >> to_last) == 0 ? ' ' : '\t';  // (after_blank reaches past n)
        stays = _bzhi_u64(stays, to_last);
      }
    }
    return {_pdep_u64(stays, keep), Break ? _pdep_u64(to_lf, keep) : 0, _pdep_u64(to_blank & stays, keep), held};
  }

  // Writes the bytes of b[0..64) whose bits are set in `d.stays`, those of
  // `d.to_lf` as LFs and those of `d.to_blank` as blanks.
  // Returns the end of what it wrote. (Without breaking, `d.to_lf` is
  // never read: it is empty.)
  template <bool Break>
  PREVADEL_AVX2_TARGET u8* write_avx2(const u8* b, const Decision& d, u8* o) {
    const u64 stays = d.stays, to_lf = Break ? d.to_lf : 0, to_blank = d.to_blank;
    __m256i x0 = load(b);
    __m256i x1 = load(b + 32);
    if ((to_lf | to_blank) != 0) {
      if constexpr (Break) {
        const __m256i lf = _mm256_set1_epi64x(static_cast<long long>(to_lf));
        x0 = _mm256_blendv_epi8(x0, splat('\n'), byte_mask(lf, 0));
        x1 = _mm256_blendv_epi8(x1, splat('\n'), byte_mask(lf, 1));
      }
      if (to_blank != 0) {  // rarer than LFs
        const __m256i blank = _mm256_set1_epi64x(static_cast<long long>(to_blank));
        x0 = _mm256_blendv_epi8(x0, splat(' '), byte_mask(blank, 0));
        x1 = _mm256_blendv_epi8(x1, splat(' '), byte_mask(blank, 1));
      }
    }
    // 32 bytes at a time: one shuffle packs each 8 of them in place (the
    // table entries of the second 8 of each 16 pointing 8 bytes further), its
    // four entries loaded straight into the two halves of each lane.
    const auto entry = [](const u8* e) { return reinterpret_cast<const __m64*>(e); };
    // The mask's bytes are read back from memory: a load each, where taking
    // them out of a register is a copy, a shift and a zero extension.
    alignas(8) u8 masks[8];
    std::memcpy(masks, &stays, sizeof masks);
    asm("" : "+m"(masks));  // an opaque write: without it GCC shifts them out of the register after all
    for (int h = 0; h < 2; ++h) {
      const std::size_t m0 = masks[4 * h], m1 = masks[4 * h + 1], m2 = masks[4 * h + 2], m3 = masks[4 * h + 3];
      const __m128i lane0 = _mm_castps_si128(
          _mm_loadh_pi(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(PACK.low[m0]))), entry(PACK.high[m1])));
      const __m128i lane1 = _mm_castps_si128(
          _mm_loadh_pi(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(PACK.low[m2]))), entry(PACK.high[m3])));
      const __m256i packed = _mm256_shuffle_epi8(h == 0 ? x0 : x1, _mm256_inserti128_si256(_mm256_castsi128_si256(lane0), lane1, 1));
      const __m128i p0 = _mm256_castsi256_si128(packed);
      const __m128i p1 = _mm256_extracti128_si256(packed, 1);
      // Each lane's second 8 bytes by a store alone, without a shuffle
      // (movhps, at any alignment: GCC writes storeh_pd as a store of a
      // double, which must be aligned).
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), p0);
      o += PACK.count[m0];
      _mm_storeh_pi(reinterpret_cast<__m64*>(o), _mm_castsi128_ps(p0));
      o += PACK.count[m1];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), p1);
      o += PACK.count[m2];
      _mm_storeh_pi(reinterpret_cast<__m64*>(o), _mm_castsi128_ps(p1));
      o += PACK.count[m3];
    }
    return o;
  }

  // classify_avx2 in one 64-byte vector, the compares giving bit masks.
  template <bool Break, bool Square>
  PREVADEL_AVX512_TARGET __attribute__((always_inline)) inline Classes classify_avx512(const u8* b) const {
    Classes c;
    const bool brackets = !Square && brackets_;
    const __m512i low4 = _mm512_set1_epi8(0x0F);
    const __m512i x0 = _mm512_loadu_si512(b);
    const __m512i x1 = _mm512_loadu_si512(b + 1);
    const __m512i x2 = _mm512_loadu_si512(b + 2);
    c.lf = is512(x0, '\n');
    c.tab = is512(x0, '\t');
    c.blank = c.tab | is512(x0, ' ');
    c.open = is512(x0, '[');
    c.close = is512(x0, ']');
    const u64 e3_80 = is512(x0, 0xE3) & is512(x1, 0x80);
    if (brackets) c.open |= is512(x0, '(') | (e3_80 & is512(x2, 0x90)) | (is512(x0, 0xEF) & is512(x1, 0xBC) & is512(x2, 0x88));
    if constexpr (Break) {
      const __m512i a = _mm512_and_si512(_mm512_shuffle_epi8(table512(tables_.ascii_lo), _mm512_and_si512(x0, low4)),
                                         _mm512_shuffle_epi8(table512(tables_.ascii_hi),
                                                             _mm512_and_si512(_mm512_srli_epi16(x0, 4), low4)));
      c.mark = _mm512_test_epi8_mask(a, _mm512_set1_epi8(MARK_BITS));
      c.ws = _mm512_test_epi8_mask(a, _mm512_set1_epi8(char(WHITE_SPACE_BITS)));
      const __m512i in_sets =
          _mm512_and_si512(_mm512_shuffle_epi8(table512(tables_.third_lo), _mm512_and_si512(x2, low4)),
                           _mm512_shuffle_epi8(table512(THIRD_HIGH_HALF), _mm512_and_si512(_mm512_srli_epi16(x2, 4), low4)));
      for (int g = 0; g < tables_.groups; ++g)
        c.mark3 |= is512(x0, tables_.lead[g]) & is512(x1, tables_.second[g]) &
                   _mm512_test_epi8_mask(in_sets, _mm512_set1_epi8(static_cast<char>(0x0F << (4 * g))));
      c.ws3 = e3_80 & is512(x2, 0x80);
      if (_mm512_test_epi8_mask(a, _mm512_set1_epi8(RARE_LEAD)) != 0) {
        c.ws2 = is512(x0, 0xC2) & (is512(x1, 0x85) | is512(x1, 0xA0));
        const u64 e2 = is512(x0, 0xE2);
        const u64 third_80 = (_mm512_cmp_epu8_mask(x2, _mm512_set1_epi8(char(0x80)), _MM_CMPINT_NLT) &
                              _mm512_cmp_epu8_mask(x2, _mm512_set1_epi8(char(0x8A)), _MM_CMPINT_LE)) |
                             is512(x2, 0xA8) | is512(x2, 0xA9) | is512(x2, 0xAF);
        c.ws3 |= (is512(x0, 0xE1) & is512(x1, 0x9A) & is512(x2, 0x80)) | (e2 & is512(x1, 0x80) & third_80) |
                 (e2 & is512(x1, 0x81) & is512(x2, 0x9F));
      }
    }
    return c;
  }

  // write_avx2 with the blends by bit mask and the packing by one byte
  // compression; the store may reach 64 bytes past the written ones.
  template <bool Break>
  PREVADEL_AVX512_TARGET u8* write_avx512(const u8* b, const Decision& d, u8* o) {
    __m512i x = _mm512_loadu_si512(b);
    if constexpr (Break) x = _mm512_mask_blend_epi8(d.to_lf, x, _mm512_set1_epi8('\n'));
    x = _mm512_mask_blend_epi8(d.to_blank, x, _mm512_set1_epi8(' '));
    _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(d.stays, x));
    return o + __builtin_popcountll(d.stays);
  }

  // The keep mask of the block at `pos` (`len` bytes) without the bytes of
  // removed spans, given the opening marks in it: a span running in from the
  // block before, then each opening mark outside a span that starts one.
  PREVADEL_BITS_TARGET u64 remove_spans(std::size_t pos, std::size_t len, const Classes& c) {
    u64 keep = len == BLOCK ? ~u64(0) : (u64(1) << len) - 1;
    u64 opens = c.open & keep;
    if (span_until_ > pos) {
      const std::size_t e = span_until_ - pos;
      if (e >= len) return 0;
      keep &= ~((u64(1) << e) - 1);
      opens &= ~((u64(1) << e) - 1);
    }
    while (opens != 0) {
      const std::size_t at = static_cast<std::size_t>(__builtin_ctzll(opens));
      const std::size_t after = square_span_end(pos, at, c);
      if (after == 0) {
        opens &= opens - 1;
        continue;
      }
      span_until_ = after;
      const std::size_t e = after - pos;
      if (e >= BLOCK) return keep & ((u64(1) << at) - 1);
      keep &= ~(((u64(1) << e) - 1) & ~((u64(1) << at) - 1));
      opens &= ~((u64(1) << e) - 1);
    }
    return keep;
  }

  // remove_spans for a rule of "[" spans alone, with no prefix, in bit
  // operations rather than a search per span (a block with a "[" is too
  // common, and too unpredictable, for a branch). The "]" and LFs cut the
  // block into segments; a segment that a "]" ends loses its bytes from its
  // first "[" to the "]", one that an LF ends keeps them all. Only a "[" in the
  // last segment, whose end lies beyond the block, is searched for (and its
  // span or failure recorded, so that no segment starts in a span or with a
  // "[" pending). `valid`: the block's bytes.
  PREVADEL_BITS_TARGET __attribute__((always_inline)) inline u64 remove_square_spans(std::size_t pos, u64 valid,
                                                                                    const Classes& c) {
    // (Bits past the block's end are clear in every class.)
    u64 keep = valid;
    u64 opens = c.open;
    // After a span that ran past the block before. (A line without one that
    // did needs nothing here: its "[" are in a segment that an LF ends, or in
    // the last, where span_end knows the line.)
    if (span_until_ > pos) {
      const u64 in_span = bytes_before(pos, span_until_);
      keep &= ~in_span;
      opens &= ~in_span;
    }
    const u64 stops = c.close | c.lf;
    // Bit k of `closing`: the k-th stop is a "]". Each "]" ends the segment
    // that starts at bit 0 or just past the stop before it.
    const u64 closing = _pext_u64(c.close, stops);
    const u64 closed_starts = _pdep_u64(closing, stops << 1 | 1);
    const u64 closed = c.close - closed_starts;  // the segments that a "]" ends, without it
    // Their bytes before the first "[": the carry from each segment's start
    // runs through the bytes that are no "[" (and an empty segment's start,
    // its "]", takes no carry).
    const u64 plain = closed & ~opens;
    const u64 spans = closed & ~(((plain + closed_starts) ^ plain) & plain);
    keep &= ~(spans | (spans << 1 & c.close));
    // A "[" after the last stop (the masks being disjoint, the larger has
    // the highest bit): its span, or its line, ends beyond the block.
    if (opens > stops) {
      const unsigned last_segment = stops != 0 ? 64u - static_cast<unsigned>(__builtin_clzll(stops)) : 0u;
      const std::size_t at = static_cast<std::size_t>(__builtin_ctzll(opens & ~_bzhi_u64(~u64(0), last_segment)));
      const std::size_t after = span_end(pos + at);
      if (after != 0) {
        span_until_ = after;
        keep = _bzhi_u64(keep, static_cast<unsigned>(at));
      }
    }
    return keep;
  }

  // The bits of the block at `pos` that stand before the text's offset `until`.
  PREVADEL_BITS_TARGET static u64 bytes_before(std::size_t pos, std::size_t until) {
    const std::size_t n = until > pos ? until - pos : 0;
    return _bzhi_u64(~u64(0), static_cast<unsigned>(n < BLOCK ? n : BLOCK));
  }

  // span_end for an opening mark at `at` in the block at `pos`, found by
  // the block's masks when it is a "[" whose span (or line) ends in the block.
  PREVADEL_BITS_TARGET std::size_t square_span_end(std::size_t pos, std::size_t at, const Classes& c) {
    const std::size_t from = at + 1 + prefix_.size();
    if (begin_[pos + at] != '[' || from >= BLOCK || pos + at < fail_until_[0]) return span_end(pos + at);
    const u64 stops = (c.close | c.lf) & (~u64(0) << from);
    if (stops == 0) return span_end(pos + at);
    if (!prefix_at(begin_ + pos + at + 1, begin_ + size_, prefix_)) return 0;
    const std::size_t j = static_cast<std::size_t>(__builtin_ctzll(stops));
    if (c.close >> j & 1) return pos + j + 1;
    fail_until_[0] = pos + j;
    return 0;
  }

  // The offset just past the bracket span of the rule that starts at offset
  // `at`, or 0 when none does. A span runs to the first closing mark of its
  // kind on its line; when there is none, no opening mark of that kind before
  // that line's end starts a span either, which keeps a line of many
  // opening marks linear. Called with `at` ascending.
  std::size_t span_end(std::size_t at) {
    const u8* const p = begin_ + at;
    const u8* const end = begin_ + size_;
    Opener opener;
    if (!opener_at(p, end, brackets_, opener) || at < fail_until_[opener.kind]) return 0;
    const u8* stop = nullptr;
    if (const u8* after = span_close(p, opener, end, prefix_, stop)) return static_cast<std::size_t>(after - begin_);
    if (stop != nullptr) fail_until_[opener.kind] = static_cast<std::size_t>(stop - begin_);
    return 0;
  }

  const u8* const begin_;
  const std::size_t size_;
  const std::string_view prefix_;
  const MarkTables& tables_;
  const Splats& splats_;
  const bool brackets_;
  const bool break_;
  const bool squeeze_;
  const bool square_only_;  // the rule's spans are "[...]" alone, with no prefix
  const bool one_vector_;   // a block in one AVX-512 vector, else in two AVX2 halves

  // Spans: bytes before span_until_ belong to a removed span; by kind ("[",
  // "(", "【", "（"), no opening mark before fail_until_ starts one.
  std::size_t span_until_ = 0;
  std::size_t fail_until_[4] = {};
  // Bits of the next block's first bytes that continue a multi-byte mark or
  // white-space character.
  u64 mark_carry_ = 0;
  u64 ws_carry_ = 0;
  // What the last byte (after spans) of the block before was: 0 or 1.
  u64 mark_in_ = 0;      // a mark's
  u64 ws_in_ = 0;        // white space
  u64 taken_ws_in_ = 0;  // white space taken with marks
  u64 taken_in_ = 0;     // taken with marks, mark or white space
  u64 kept_lf_in_ = 0;   // an LF not taken with marks
  u64 blank_in_ = 0;     // a blank or tab of the squeeze's runs
  // The byte that stands for a run of blanks that reached the end of the
  // block before, held back until the next block shows what follows.
  bool held_ = false;
  bool held_single_tab_ = false;
  u8 held_byte_ = ' ';
};

}  // namespace

bool masks_serve(const CleaningOptions& o) {
  if (o.keep_numbers) return false;
  if (!o.break_lines) return true;
  return o.remove_break_marks && mark_tables(o.break_marks).ok;
}

std::string clean_by_masks(std::string_view text, const CleaningOptions& options, cpu::Kernel code) {
  return MasksCleaner(text, options, code).run();
}

}  // namespace prevadel::detail

#endif  // PREVADEL_MASKS_ENGINE
