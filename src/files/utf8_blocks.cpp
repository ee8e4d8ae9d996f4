// UTF-8 validation and line-end translation over 64-byte steps (see
// utf8_blocks.h), in 16-byte vectors (SSSE3), 32-byte ones (AVX2, the
// validation) or 64-byte ones (AVX512-VBMI2). All processor-specific code of
// the UTF-8 reader is here; each kernel is compiled for its instructions with
// a target attribute and runs at its kernel level (cpu/kernel.h), which only
// a processor with those instructions reaches.
//
// Validation: a byte is checked against the byte before it by three table
// look-ups (high nibble of the byte before, its low nibble, high nibble of the
// byte itself) whose bitwise AND is the set of fault classes the pair falls
// in; every fault of a pair of bytes is one such class, a product of nibble
// sets. "Continuation after continuation" is right exactly where the byte two
// or three back opens a three- or four-byte character, which one saturating
// subtraction per distance tells. A character cut off by the end of a block
// shows as a fault of the next block; after the last block the portable code
// checks the last character again.
//
// Translation: each CR becomes LF and each LF after a CR is dropped; the kept
// bytes are packed by one byte shuffle per 8-byte half (cpu/pack_shuffles.h),
// or by one byte compression with AVX512-VBMI2.
#include "files/utf8_blocks.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "cpu/pack_shuffles.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define PREVADEL_X86_KERNELS 1
#include <immintrin.h>
#endif

namespace prevadel::decoding::blocks {

namespace {

// ------------------------------------------------------------- the tables

constexpr std::uint16_t nibbles(unsigned first, unsigned last) {
  std::uint16_t set = 0;
  for (unsigned n = first; n <= last; ++n) set = static_cast<std::uint16_t>(set | (1u << n));
  return set;
}
constexpr std::uint16_t ANY_NIBBLE = 0xFFFF;

// A class of faulty pairs (byte before, byte): the pairs whose nibbles lie in
// the three sets.
struct PairFault {
  std::uint8_t bit;
  std::uint16_t before_high, before_low, high;
};

constexpr std::uint8_t AFTER_CONTINUATION = 0x80;

constexpr PairFault PAIR_FAULTS[] = {
    // A lead byte not followed by a continuation byte.
    {0x01, nibbles(0xC, 0xF), ANY_NIBBLE, static_cast<std::uint16_t>(nibbles(0x0, 0x7) | nibbles(0xC, 0xF))},
    // A continuation byte after ASCII.
    {0x02, nibbles(0x0, 0x7), ANY_NIBBLE, nibbles(0x8, 0xB)},
    // C0, C1: an overlong two-byte form.
    {0x04, nibbles(0xC, 0xC), nibbles(0x0, 0x1), nibbles(0x8, 0xB)},
    // E0 80..9F: an overlong three-byte form.
    {0x08, nibbles(0xE, 0xE), nibbles(0x0, 0x0), nibbles(0x8, 0x9)},
    // ED A0..BF: a surrogate.
    {0x10, nibbles(0xE, 0xE), nibbles(0xD, 0xD), nibbles(0xA, 0xB)},
    // F4 90..BF and F5..FF 90..BF: beyond U+10FFFF.
    {0x20, nibbles(0xF, 0xF), nibbles(0x4, 0xF), nibbles(0x9, 0xB)},
    // F0 80..8F (an overlong four-byte form) and F5..FF 80..8F (beyond U+10FFFF).
    {0x40, nibbles(0xF, 0xF), static_cast<std::uint16_t>(nibbles(0x0, 0x0) | nibbles(0x5, 0xF)), nibbles(0x8, 0x8)},
    // A continuation byte after a continuation byte: a fault unless it is the
    // third or fourth byte of a character.
    {AFTER_CONTINUATION, nibbles(0x8, 0xB), ANY_NIBBLE, nibbles(0x8, 0xB)},
};

struct PairTables {
  std::array<std::uint8_t, 16> before_high{}, before_low{}, high{};
};

constexpr PairTables make_pair_tables() {
  PairTables t;
  for (const PairFault& f : PAIR_FAULTS) {
    for (unsigned n = 0; n < 16; ++n) {
      if (f.before_high & (1u << n)) t.before_high[n] = static_cast<std::uint8_t>(t.before_high[n] | f.bit);
      if (f.before_low & (1u << n)) t.before_low[n] = static_cast<std::uint8_t>(t.before_low[n] | f.bit);
      if (f.high & (1u << n)) t.high[n] = static_cast<std::uint8_t>(t.high[n] | f.bit);
    }
  }
  return t;
}

[[maybe_unused]] alignas(16) constexpr PairTables PAIR_TABLES = make_pair_tables();

// The shuffles that pack the kept bytes of 8 to the front.
[[maybe_unused]] constexpr const cpu::PackShuffles& PACK = cpu::PACK_SHUFFLES;

// ------------------------------------------------------------- SSSE3

#if PREVADEL_X86_KERNELS
#define PREVADEL_SSSE3 __attribute__((target("ssse3")))

// The 16 bytes before `text + from`, bytes before `text` reading as zero.
PREVADEL_SSSE3 inline __m128i bytes_before(const unsigned char* text, std::size_t from) {
  if (from >= 16) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from - 16));
  alignas(16) unsigned char before[16] = {};
  std::memcpy(before + 16 - from, text, from);
  return _mm_load_si128(reinterpret_cast<const __m128i*>(before));
}

// The faults of the block `bytes` given the 16 bytes before it: nonzero
// lanes where a byte breaks UTF-8 with the bytes before it.
PREVADEL_SSSE3 inline __m128i pair_faults(__m128i bytes, __m128i before) {
  const __m128i low = _mm_set1_epi8(0x0F);
  const __m128i before_high_table = _mm_load_si128(reinterpret_cast<const __m128i*>(PAIR_TABLES.before_high.data()));
  const __m128i before_low_table = _mm_load_si128(reinterpret_cast<const __m128i*>(PAIR_TABLES.before_low.data()));
  const __m128i high_table = _mm_load_si128(reinterpret_cast<const __m128i*>(PAIR_TABLES.high.data()));
  const __m128i back1 = _mm_alignr_epi8(bytes, before, 15);
  const __m128i classes =
      _mm_and_si128(_mm_and_si128(_mm_shuffle_epi8(before_high_table, _mm_and_si128(_mm_srli_epi16(back1, 4), low)),
                                  _mm_shuffle_epi8(before_low_table, _mm_and_si128(back1, low))),
                    _mm_shuffle_epi8(high_table, _mm_and_si128(_mm_srli_epi16(bytes, 4), low)));
  // Bit 7 set where the byte two back is E0 or more or the one three back F0
  // or more: there a continuation after a continuation is required.
  const __m128i back2 = _mm_alignr_epi8(bytes, before, 14);
  const __m128i back3 = _mm_alignr_epi8(bytes, before, 13);
  const __m128i required = _mm_and_si128(_mm_or_si128(_mm_subs_epu8(back2, _mm_set1_epi8(static_cast<char>(0xE0 - 0x80))),
                                                      _mm_subs_epu8(back3, _mm_set1_epi8(static_cast<char>(0xF0 - 0x80)))),
                                         _mm_set1_epi8(static_cast<char>(AFTER_CONTINUATION)));
  return _mm_xor_si128(classes, required);
}

PREVADEL_SSSE3 inline bool any(__m128i v) {
  return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0xFFFF;
}

// Four blocks of 16 bytes, the unit of the loops below: one test of the
// fault bits and one of the translation per 64 bytes keeps the branches
// predictable on mixed text.
struct Quad {
  __m128i v[4];
};

PREVADEL_SSSE3 inline Quad load_quad(const unsigned char* p) {
  const auto* q = reinterpret_cast<const __m128i*>(p);
  return Quad{{_mm_loadu_si128(q), _mm_loadu_si128(q + 1), _mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3)}};
}

// Validates 64 bytes at a time, carrying the 16 bytes before the next ones.
// Checked in full, ASCII or not: a test for ASCII would be a branch that
// mixed text mispredicts, dearer than the check (a character left open before
// is a fault of the pairs after it).
struct Ssse3Validator {
  __m128i before;

  // Returns whether `q`, the next 64 bytes, keeps the text well formed.
  PREVADEL_SSSE3 bool next(const Quad& q) {
    const __m128i faults = _mm_or_si128(_mm_or_si128(pair_faults(q.v[0], before), pair_faults(q.v[1], q.v[0])),
                                        _mm_or_si128(pair_faults(q.v[2], q.v[1]), pair_faults(q.v[3], q.v[2])));
    before = q.v[3];
    return !any(faults);
  }
};

// Writes of the 16 bytes `bytes` those whose bits are set in `keep` (the low
// 16 bits) at out + w, advancing w by their number. Stores only within the
// 16 bytes at out + w. Without branches: on subtitles a CR comes every few
// blocks, at no predictable place.
PREVADEL_SSSE3 inline void pack16(__m128i bytes, std::uint64_t keep, char* out, std::size_t& w) {
  const std::size_t low = keep & 0xFF, high = (keep >> 8) & 0xFF;
  const __m128i low_order = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(PACK.low[low]));
  const __m128i order = _mm_castps_si128(
      _mm_loadh_pi(_mm_castsi128_ps(low_order), reinterpret_cast<const __m64*>(PACK.high[high])));
  const __m128 packed = _mm_castsi128_ps(_mm_shuffle_epi8(bytes, order));
  _mm_storel_pi(reinterpret_cast<__m64*>(out + w), packed);
  w += PACK.count[low];
  _mm_storeh_pi(reinterpret_cast<__m64*>(out + w), packed);
  w += PACK.count[high];
}

// The bytes to drop from 64 given the CRs and LFs among them (bit i: byte
// i): each LF after a CR, the one before the first in `after_cr` (bit 0),
// which is set to the last byte's CR for the next 64.
inline std::uint64_t lfs_to_drop(std::uint64_t crs, std::uint64_t lfs, std::uint64_t& after_cr) {
  const std::uint64_t drop = lfs & ((crs << 1) | after_cr);
  after_cr = crs >> 63;
  return drop;
}

// Writes the 64 bytes of `q` translated at out + w (advanced): each CR as LF
// and each LF after a CR dropped, `after_cr` carrying a CR in the last byte
// to the next 64. Stores only within the 64 bytes at out + w. Blocks without
// a CR (a whole LF file) and blocks with CRs but nothing to drop (a lone-CR
// file) take one predictable branch each.
PREVADEL_SSSE3 inline void write_quad(const Quad& q, char* out, std::size_t& w, std::uint64_t& after_cr) {
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  __m128i crs[4];
  std::uint64_t cr_bits = 0;
  for (int k = 0; k < 4; ++k) {
    crs[k] = _mm_cmpeq_epi8(q.v[k], cr);
    cr_bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(crs[k]))) << (16 * k);
  }
  auto* o = reinterpret_cast<__m128i*>(out + w);
  if ((cr_bits | after_cr) == 0) {
    for (int k = 0; k < 4; ++k) _mm_storeu_si128(o + k, q.v[k]);
    w += 64;
    return;
  }
  std::uint64_t lf_bits = 0;
  for (int k = 0; k < 4; ++k) {
    lf_bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(q.v[k], lf))))
               << (16 * k);
  }
  const std::uint64_t drop = lfs_to_drop(cr_bits, lf_bits, after_cr);
  // '\r' ^ 7 == '\n'.
  const __m128i cr_to_lf = _mm_set1_epi8('\r' ^ '\n');
  __m128i fixed[4];
  for (int k = 0; k < 4; ++k) fixed[k] = _mm_xor_si128(q.v[k], _mm_and_si128(crs[k], cr_to_lf));
  if (drop == 0) {
    for (int k = 0; k < 4; ++k) _mm_storeu_si128(o + k, fixed[k]);
    w += 64;
    return;
  }
  const std::uint64_t keep = ~drop;
  for (int k = 0; k < 4; ++k) pack16(fixed[k], keep >> (16 * k), out, w);
}

PREVADEL_SSSE3 std::size_t validate_ssse3(const unsigned char* text, std::size_t from, std::size_t size,
                                          bool& cr_seen) {
  Ssse3Validator validator{bytes_before(text, from)};
  const __m128i cr = _mm_set1_epi8('\r');
  __m128i crs = _mm_setzero_si128();
  std::size_t i = from;
  for (; size - i >= 64; i += 64) {
    const Quad q = load_quad(text + i);
    if (!validator.next(q)) break;
    crs = _mm_or_si128(crs, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(q.v[0], cr), _mm_cmpeq_epi8(q.v[1], cr)),
                                         _mm_or_si128(_mm_cmpeq_epi8(q.v[2], cr), _mm_cmpeq_epi8(q.v[3], cr))));
  }
  if (any(crs)) cr_seen = true;
  return i;
}

PREVADEL_SSSE3 std::size_t validate_translating_ssse3(const unsigned char* text, std::size_t from,
                                                      std::size_t size, char* out, std::size_t& written,
                                                      bool& after_cr) {
  Ssse3Validator validator{bytes_before(text, from)};
  // Locals, not the references: stores through `out` may alias them.
  std::size_t i = from, w = written;
  std::uint64_t cr = after_cr ? 1 : 0;
  for (; size - i >= 64; i += 64) {
    const Quad q = load_quad(text + i);
    if (!validator.next(q)) break;
    write_quad(q, out, w, cr);
  }
  written = w;
  after_cr = cr != 0;
  return i;
}

PREVADEL_SSSE3 std::size_t translate_ssse3(const unsigned char* text, std::size_t from, std::size_t size,
                                           char* out, std::size_t& written, bool& after_cr) {
  std::size_t i = from, w = written;
  std::uint64_t cr = after_cr ? 1 : 0;
  for (; size - i >= 64; i += 64) write_quad(load_quad(text + i), out, w, cr);
  written = w;
  after_cr = cr != 0;
  return i;
}

// ------------------------------------------------------------- AVX2

// 32-byte vectors; the translation packs 16-byte halves as above.
#define PREVADEL_AVX2 __attribute__((target("avx2")))

struct Avx2Validator {
  __m256i before_high, before_low, high, low_nibble, third, fourth, after_continuation;
  __m256i before;

  PREVADEL_AVX2 Avx2Validator(const unsigned char* text, std::size_t from)
      : before_high(_mm256_broadcastsi128_si256(
            _mm_load_si128(reinterpret_cast<const __m128i*>(PAIR_TABLES.before_high.data())))),
        before_low(_mm256_broadcastsi128_si256(
            _mm_load_si128(reinterpret_cast<const __m128i*>(PAIR_TABLES.before_low.data())))),
        high(_mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(PAIR_TABLES.high.data())))),
        low_nibble(_mm256_set1_epi8(0x0F)),
        third(_mm256_set1_epi8(static_cast<char>(0xE0 - 0x80))),
        fourth(_mm256_set1_epi8(static_cast<char>(0xF0 - 0x80))),
        after_continuation(_mm256_set1_epi8(static_cast<char>(AFTER_CONTINUATION))),
        before(_mm256_setr_m128i(_mm_setzero_si128(), bytes_before(text, from))) {}

  // The faults of `bytes` given the 32 bytes `prior` before them.
  PREVADEL_AVX2 __m256i faults(__m256i bytes, __m256i prior) const {
    // Each 16-byte lane after the 16 bytes before it: then a byte alignment
    // within lanes gives the bytes 1, 2 and 3 back.
    const __m256i lanes_back = _mm256_permute2x128_si256(prior, bytes, 0x21);
    const __m256i back1 = _mm256_alignr_epi8(bytes, lanes_back, 15);
    const __m256i back2 = _mm256_alignr_epi8(bytes, lanes_back, 14);
    const __m256i back3 = _mm256_alignr_epi8(bytes, lanes_back, 13);
    const __m256i classes = _mm256_and_si256(
        _mm256_and_si256(
            _mm256_shuffle_epi8(before_high, _mm256_and_si256(_mm256_srli_epi16(back1, 4), low_nibble)),
            _mm256_shuffle_epi8(before_low, _mm256_and_si256(back1, low_nibble))),
        _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), low_nibble)));
    const __m256i required = _mm256_and_si256(
        _mm256_or_si256(_mm256_subs_epu8(back2, third), _mm256_subs_epu8(back3, fourth)), after_continuation);
    return _mm256_xor_si256(classes, required);
  }

  // Returns whether the next 64 bytes, `first` and `second`, keep the text
  // well formed. Checked in full, ASCII or not: a test for ASCII would be a
  // branch that mixed text mispredicts, dearer than the check.
  PREVADEL_AVX2 bool next(__m256i first, __m256i second) {
    const __m256i found = _mm256_or_si256(faults(first, before), faults(second, first));
    before = second;
    return _mm256_testz_si256(found, found) != 0;
  }
};

// As write_quad() for the 64 bytes `first` and `second`, comparing and
// fixing 32 bytes at a time.
PREVADEL_AVX2 inline void write_pair(__m256i first, __m256i second, char* out, std::size_t& w,
                                     std::uint64_t& after_cr) {
  const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n');
  const __m256i crs_first = _mm256_cmpeq_epi8(first, cr), crs_second = _mm256_cmpeq_epi8(second, cr);
  const std::uint64_t cr_bits =
      static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(crs_first))) |
      static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(crs_second))) << 32;
  auto* o = reinterpret_cast<__m256i*>(out + w);
  if ((cr_bits | after_cr) == 0) {
    _mm256_storeu_si256(o, first);
    _mm256_storeu_si256(o + 1, second);
    w += 64;
    return;
  }
  const std::uint64_t lf_bits =
      static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(first, lf)))) |
      static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(second, lf))))
          << 32;
  const std::uint64_t drop = lfs_to_drop(cr_bits, lf_bits, after_cr);
  // '\r' ^ 7 == '\n'.
  const __m256i cr_to_lf = _mm256_set1_epi8('\r' ^ '\n');
  const __m256i fixed_first = _mm256_xor_si256(first, _mm256_and_si256(crs_first, cr_to_lf));
  const __m256i fixed_second = _mm256_xor_si256(second, _mm256_and_si256(crs_second, cr_to_lf));
  if (drop == 0) {
    _mm256_storeu_si256(o, fixed_first);
    _mm256_storeu_si256(o + 1, fixed_second);
    w += 64;
    return;
  }
  const std::uint64_t keep = ~drop;
  pack16(_mm256_castsi256_si128(fixed_first), keep, out, w);
  pack16(_mm256_extracti128_si256(fixed_first, 1), keep >> 16, out, w);
  pack16(_mm256_castsi256_si128(fixed_second), keep >> 32, out, w);
  pack16(_mm256_extracti128_si256(fixed_second, 1), keep >> 48, out, w);
}

PREVADEL_AVX2 std::size_t validate_avx2(const unsigned char* text, std::size_t from, std::size_t size,
                                        bool& cr_seen) {
  Avx2Validator validator(text, from);
  const __m256i cr = _mm256_set1_epi8('\r');
  __m256i crs = _mm256_setzero_si256();
  std::size_t i = from;
  for (; size - i >= 64; i += 64) {
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + 32));
    if (!validator.next(first, second)) break;
    crs = _mm256_or_si256(crs, _mm256_or_si256(_mm256_cmpeq_epi8(first, cr), _mm256_cmpeq_epi8(second, cr)));
  }
  if (!_mm256_testz_si256(crs, crs)) cr_seen = true;
  return i;
}

PREVADEL_AVX2 std::size_t validate_translating_avx2(const unsigned char* text, std::size_t from,
                                                    std::size_t size, char* out, std::size_t& written,
                                                    bool& after_cr) {
  Avx2Validator validator(text, from);
  std::size_t i = from, w = written;
  std::uint64_t cr = after_cr ? 1 : 0;
  for (; size - i >= 64; i += 64) {
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + 32));
    if (!validator.next(first, second)) break;
    write_pair(first, second, out, w, cr);
  }
  written = w;
  after_cr = cr != 0;
  return i;
}

PREVADEL_AVX2 std::size_t translate_avx2(const unsigned char* text, std::size_t from, std::size_t size,
                                         char* out, std::size_t& written, bool& after_cr) {
  std::size_t i = from, w = written;
  std::uint64_t cr = after_cr ? 1 : 0;
  for (; size - i >= 64; i += 64) {
    write_pair(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i)),
               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + 32)), out, w, cr);
  }
  written = w;
  after_cr = cr != 0;
  return i;
}

#undef PREVADEL_AVX2
#undef PREVADEL_SSSE3

// ------------------------------------------------------------- AVX-512

// 64-byte vectors with byte masks and byte compression (AVX512-VBMI2, Intel
// since Ice Lake, AMD since Zen 4): the same method, a block a vector.
#define PREVADEL_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt")))

PREVADEL_AVX512 inline __m512i broadcast16(const std::array<std::uint8_t, 16>& table) {
  // The masked forms name every input: the plain ones take GCC's deliberately
  // undefined vector, which it then warns about.
  return _mm512_mask_broadcast_i32x4(_mm512_setzero_si512(), 0xFFFF,
                                     _mm_load_si128(reinterpret_cast<const __m128i*>(table.data())));
}

// The 64 bytes before `text + from`, bytes before `text` reading as zero.
PREVADEL_AVX512 inline __m512i bytes_before64(const unsigned char* text, std::size_t from) {
  if (from >= 64) return _mm512_loadu_si512(text + from - 64);
  alignas(64) unsigned char before[64] = {};
  std::memcpy(before + 64 - from, text, from);
  return _mm512_load_si512(before);
}

// The look-up tables and constants, loaded once per call of a kernel.
struct Avx512Constants {
  __m512i before_high, before_low, high, low_nibble, third, fourth, after_continuation;

  PREVADEL_AVX512 Avx512Constants()
      : before_high(broadcast16(PAIR_TABLES.before_high)),
        before_low(broadcast16(PAIR_TABLES.before_low)),
        high(broadcast16(PAIR_TABLES.high)),
        low_nibble(_mm512_set1_epi8(0x0F)),
        third(_mm512_set1_epi8(static_cast<char>(0xE0 - 0x80))),
        fourth(_mm512_set1_epi8(static_cast<char>(0xF0 - 0x80))),
        after_continuation(_mm512_set1_epi8(static_cast<char>(AFTER_CONTINUATION))) {}
};

// Every 64 bytes are checked in full, ASCII or not: a test for ASCII would
// be a branch that mixed text mispredicts, dearer than the check.
struct Avx512Validator {
  Avx512Constants c;
  __m512i before;

  // Returns whether `bytes`, the next 64 bytes, keeps the text well formed.
  PREVADEL_AVX512 bool next(__m512i bytes) {
    // Each 16-byte lane after the last 16 bytes before it: then a byte
    // alignment within lanes gives the bytes 1, 2 and 3 back.
    const __m512i lanes_back = _mm512_mask_alignr_epi64(bytes, 0xFF, bytes, before, 6);
    const __m512i back1 = _mm512_alignr_epi8(bytes, lanes_back, 15);
    const __m512i back2 = _mm512_alignr_epi8(bytes, lanes_back, 14);
    const __m512i back3 = _mm512_alignr_epi8(bytes, lanes_back, 13);
    const __m512i classes = _mm512_and_si512(
        _mm512_and_si512(
            _mm512_shuffle_epi8(c.before_high, _mm512_and_si512(_mm512_srli_epi16(back1, 4), c.low_nibble)),
            _mm512_shuffle_epi8(c.before_low, _mm512_and_si512(back1, c.low_nibble))),
        _mm512_shuffle_epi8(c.high, _mm512_and_si512(_mm512_srli_epi16(bytes, 4), c.low_nibble)));
    const __m512i required = _mm512_and_si512(
        _mm512_or_si512(_mm512_subs_epu8(back2, c.third), _mm512_subs_epu8(back3, c.fourth)), c.after_continuation);
    // (A character left open before is a fault of these pairs.)
    const __m512i faults = _mm512_xor_si512(classes, required);
    before = bytes;
    return _mm512_test_epi8_mask(faults, faults) == 0;
  }
};

// Writes `bytes` at out + w with each CR as LF and each LF after a CR
// dropped (carried in `after_cr` across vectors); 64 bytes stored.
PREVADEL_AVX512 inline void write_translated64(__m512i bytes, char* out, std::size_t& w, std::uint64_t& after_cr) {
  const __mmask64 crs = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\r'));
  const __mmask64 lfs = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\n'));
  const std::uint64_t drop = lfs & ((crs << 1) | after_cr);
  after_cr = crs >> 63;
  const __m512i fixed = _mm512_mask_mov_epi8(bytes, crs, _mm512_set1_epi8('\n'));
  _mm512_storeu_si512(out + w, _mm512_maskz_compress_epi8(~drop, fixed));
  w += 64 - static_cast<std::size_t>(__builtin_popcountll(drop));
}

PREVADEL_AVX512 std::size_t validate_avx512(const unsigned char* text, std::size_t from, std::size_t size,
                                            bool& cr_seen) {
  Avx512Validator validator{Avx512Constants(), bytes_before64(text, from)};
  const __m512i cr = _mm512_set1_epi8('\r');
  std::uint64_t crs = 0;
  std::size_t i = from;
  for (; size - i >= 64; i += 64) {
    const __m512i bytes = _mm512_loadu_si512(text + i);
    if (!validator.next(bytes)) break;
    crs |= _mm512_cmpeq_epi8_mask(bytes, cr);
  }
  if (crs != 0) cr_seen = true;
  return i;
}

PREVADEL_AVX512 std::size_t validate_translating_avx512(const unsigned char* text, std::size_t from,
                                                        std::size_t size, char* out, std::size_t& written,
                                                        bool& after_cr) {
  Avx512Validator validator{Avx512Constants(), bytes_before64(text, from)};
  std::size_t i = from, w = written;
  std::uint64_t cr = after_cr ? 1 : 0;
  for (; size - i >= 64; i += 64) {
    const __m512i bytes = _mm512_loadu_si512(text + i);
    if (!validator.next(bytes)) break;
    write_translated64(bytes, out, w, cr);
  }
  written = w;
  after_cr = cr != 0;
  return i;
}

PREVADEL_AVX512 std::size_t translate_avx512(const unsigned char* text, std::size_t from, std::size_t size,
                                             char* out, std::size_t& written, bool& after_cr) {
  std::size_t i = from, w = written;
  std::uint64_t cr = after_cr ? 1 : 0;
  for (; size - i >= 64; i += 64) write_translated64(_mm512_loadu_si512(text + i), out, w, cr);
  written = w;
  after_cr = cr != 0;
  return i;
}

#undef PREVADEL_AVX512
#endif  // PREVADEL_X86_KERNELS

}  // namespace

// ------------------------------------------------------------- dispatch
// By the kernel level in use; below ssse3 the portable code does everything.

std::size_t validate(const unsigned char* text, std::size_t from, std::size_t size, bool& cr_seen) {
  switch (cpu::active_kernel()) {
#if PREVADEL_X86_KERNELS
    case cpu::Kernel::ssse3:
      return validate_ssse3(text, from, size, cr_seen);
    case cpu::Kernel::avx2:
      return validate_avx2(text, from, size, cr_seen);
    case cpu::Kernel::avx512:
      return validate_avx512(text, from, size, cr_seen);
#endif
    default:
      return from;
  }
}

std::size_t validate_translating(const unsigned char* text, std::size_t from, std::size_t size, char* out,
                                 std::size_t& written, bool& after_cr) {
  switch (cpu::active_kernel()) {
#if PREVADEL_X86_KERNELS
    case cpu::Kernel::ssse3:
      return validate_translating_ssse3(text, from, size, out, written, after_cr);
    case cpu::Kernel::avx2:
      return validate_translating_avx2(text, from, size, out, written, after_cr);
    case cpu::Kernel::avx512:
      return validate_translating_avx512(text, from, size, out, written, after_cr);
#endif
    default:
      return from;
  }
}

std::size_t translate(const unsigned char* text, std::size_t from, std::size_t size, char* out,
                      std::size_t& written, bool& after_cr) {
  switch (cpu::active_kernel()) {
#if PREVADEL_X86_KERNELS
    case cpu::Kernel::ssse3:
      return translate_ssse3(text, from, size, out, written, after_cr);
    case cpu::Kernel::avx2:
      return translate_avx2(text, from, size, out, written, after_cr);
    case cpu::Kernel::avx512:
      return translate_avx512(text, from, size, out, written, after_cr);
#endif
    default:
      return from;
  }
}

}  // namespace prevadel::decoding::blocks
