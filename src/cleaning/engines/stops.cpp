// The stops engine: one fused pass over the UTF-8 bytes that removes the
// bracket spans, breaks after punctuation, collapses line breaks and squeezes
// blanks, writing into one preallocated buffer, jumping from one "stop" byte
// to the next; then the trim at both ends. Its result is byte for byte that
// of the reference engine (reference.cpp), which runs the steps one after
// another.
//
// How the steps fuse. Step 1 is done inline: at an opening mark ("[", and
// under the all-brackets rule also "(", "【", "（") the span is looked up ahead, and when it matches, reading simply jumps past it, so everything
// after sees the text without its spans (a removed span can thus join two runs
// of marks or of blanks, as it does in the step-by-step order). Steps 2 and 3
// only need a little state: whether the last character the break-and-collapse
// steps produced was an LF (the collapse), and, for a run of blanks and tabs,
// a look at the character that follows it (an LF, or a run of marks that the
// break turns into an LF, drops the run). A run of marks is consumed whole with
// the white space after it. Everything else is copied as it is.
//
// Finding the next byte that matters is done 64 bytes at a time: a bit
// mask of the "stop" bytes (the first bytes of the opening marks, and with the
// break on LF, the ASCII marks and
// the lead bytes of the full-width marks), plus blanks and tabs that are
// followed by something the squeeze cares about. A lone blank between two
// words is thus copied along with them, and so is an LF that follows a plain
// character, and, when the break removes the marks, a lone ASCII mark between
// two letters or digits (the colons and commas of a time code) becomes an LF
// in the copy of the block; with numbers kept whole, a lone ".", "," or ":"
// between two digits is simply copied. Between stops, bytes are copied in 16-byte
// stores; the output keeps enough slack for that. At the kernel level avx2
// the blocks are classified 32 bytes at a time, and after a block without
// stops whole blocks are copied in one loop for as long as they have none
// either; at sse2 (the x86-64 baseline) 16 bytes at a time; at portable,
// as on processors other than x86, byte by byte. The engine is compiled once
// per option set (StopsCleaner's template parameters), so no option costs a
// branch per byte.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "cleaning/cleaning.h"
#include "cleaning/engines/bracket_spans.h"
#include "cleaning/engines/engines.h"
#include "unicode/utf8.h"
#include "unicode/white_space.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define PREVADEL_CLEAN_SSE2 1
// The AVX2 classifier is compiled for its own functions only and runs at
// the kernel level avx2; the rest of the engine stays at the SSE2 baseline.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define PREVADEL_CLEAN_AVX2 1
#endif
#endif

namespace prevadel {

namespace {

using unicode::white_space_len;
using u8 = unsigned char;

// The marks of a punctuation mode as byte sequences. One table lookup per
// byte settles ASCII marks and bytes that start no mark; a multi-byte mark is
// then looked up by its (up to) four bytes as one integer in a small hash
// table, so the test costs about the same for every mark.
class MarkSet {
 public:
  explicit MarkSet(std::u32string_view marks) {
    for (char32_t c : marks) {
      if (c < 0x80) {
        first_[c] = 1;
        continue;
      }
      std::string enc;
      unicode::append(enc, c);
      const std::uint32_t len = static_cast<std::uint32_t>(enc.size());
      std::uint32_t key = 0;
      for (std::size_t i = 0; i < enc.size(); ++i) key |= std::uint32_t(u8(enc[i])) << (8 * i);
      std::size_t slot = hash(key);
      while (slots_[slot].len != 0 && slots_[slot].key != key) slot = (slot + 1) % SLOTS;
      slots_[slot] = {key, len};
      masks_ |= 1u << len;
      first_[u8(enc[0])] = WIDE;
      if (len == 3) add_three_byte(u8(enc[0]), u8(enc[1]), u8(enc[2]));
    }
  }

  // The length of the mark that starts at `p`, or 0. Requires p < end.
  std::size_t len_at(const u8* p, const u8* end) const {
    const u8 t = first_[*p];
    if (t != WIDE) return t;
    if (const u8 lead = lead3_[*p]) {
      // A lead byte of three-byte characters starts no mark of another length.
      if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return 0;
      const unsigned bit = unsigned(p[1] & 0x3F) << 6 | unsigned(p[2] & 0x3F);
      return (bits3_[lead][bit >> 6] >> (bit & 63)) & 1 ? 3 : 0;
    }
    return hashed_len_at(p, end);
  }

  bool is_ascii(u8 b) const { return b < 0x80 && first_[b] == 1; }
  bool is_lead(u8 b) const { return first_[b] == WIDE; }

 private:
  // The marks of other lead bytes, by the hash table.
  std::size_t hashed_len_at(const u8* p, const u8* end) const {
    std::uint32_t word = 0;
    const std::ptrdiff_t left = end - p;
    if (left >= 4) {
      std::memcpy(&word, p, 4);
      word = little_endian(word);
    } else {
      for (std::ptrdiff_t i = 0; i < left; ++i) word |= std::uint32_t(p[i]) << (8 * i);
    }
    for (std::uint32_t len = 2; len <= 4; ++len) {
      if (!(masks_ & (1u << len)) || left < std::ptrdiff_t(len)) continue;
      const std::uint32_t key = len == 4 ? word : word & ((std::uint32_t(1) << (8 * len)) - 1);
      for (std::size_t slot = hash(key); slots_[slot].len != 0; slot = (slot + 1) % SLOTS)
        if (slots_[slot].key == key && slots_[slot].len == len) return len;
    }
    return 0;
  }

  static constexpr u8 WIDE = 0xFF;
  static constexpr std::size_t SLOTS = 64;  // at most 32 marks: never full

  static std::size_t hash(std::uint32_t key) { return (key * 0x9E3779B1u) >> 26; }

  // The three-byte marks of up to four lead bytes also go in a bit map by
  // their last two bytes' payloads: one load and one shift per look-up.
  void add_three_byte(u8 lead, u8 second, u8 third) {
    if (lead3_[lead] == 0) {
      if (n_leads3_ == 4) return;  // the hash table serves this lead byte
      lead3_[lead] = ++n_leads3_;
    }
    const unsigned bit = unsigned(second & 0x3F) << 6 | unsigned(third & 0x3F);
    bits3_[lead3_[lead]][bit >> 6] |= std::uint64_t(1) << (bit & 63);
  }

  static std::uint32_t little_endian(std::uint32_t w) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return __builtin_bswap32(w);
#else
    return w;
#endif
  }

  struct Slot {
    std::uint32_t key;
    std::uint32_t len;
  };
  u8 first_[256] = {};
  Slot slots_[SLOTS] = {};
  std::uint32_t masks_ = 0;  // bit n: some mark is n bytes long
  u8 lead3_[256] = {};        // the row of a lead byte in bits3_, or 0
  u8 n_leads3_ = 0;
  std::uint64_t bits3_[5][64] = {};  // row 0 unused
};

enum : u8 { CLS_STOP = 1, CLS_BLANK = 2, CLS_LF = 4 };

// The marks of the two sets, built once: the engine runs once per cue in the
// subtitle modes, so its set-up must stay small.
const MarkSet& mark_set(BreakMarks set) {
  static const MarkSet common(break_marks(BreakMarks::common));
  static const MarkSet sentence_end(break_marks(BreakMarks::sentence_end));
  return set == BreakMarks::common ? common : sentence_end;  // as break_marks() falls back
}

// The engine, compiled once per combination of the options that steer its
// loop, so that no option costs a branch per character. Keep and
// KeepNumbers are only ever set with Break.
template <bool Squeeze, bool Break, bool Keep, bool Brackets, bool KeepNumbers>
class StopsCleaner {
 public:
  StopsCleaner(std::string_view text, const CleaningOptions& options, cpu::Kernel code)
      : begin_(unicode::bytes(text)),
        end_(begin_ + text.size()),
        p_(begin_),
        prefix_(bracket_prefix(options.rule)),
        marks_(mark_set(options.break_marks)) {
    for (const u8*& f : fail_from_) f = begin_;
    for (const u8*& f : fail_until_) f = begin_;
    build_classes();
    vectors16_ = simd_ok_ && code >= cpu::Kernel::sse2;
    vectors32_ = simd_ok_ && nibbles_ok_ && code >= cpu::Kernel::avx2;
  }

  std::string run() {
    const std::size_t n = static_cast<std::size_t>(end_ - begin_);
    // Removing never lengthens the text; only a kept run of marks that is not
    // followed by white space gains a byte, for which emit_kept_break() makes
    // room as it goes.
    out_.resize(n + SLACK + (keep_ ? n / 16 : 0));
    o_ = data();
    cap_end_ = o_ + out_.size();

    for (;;) {
      copy_to_stop();
      if (p_ == end_) break;
      const u8 c = *p_;
      // Marks first, the most frequent stops; no mark opens a span or is
      // white space.
      if (break_) {
        if (const std::size_t k = marks_.len_at(p_, end_)) {
          if (!(keep_numbers_ && inside_number())) {
            punct_run(k);
            continue;
          }
        }
      }
      if (opens_[c]) {
        if (const u8* after = span_end(p_)) {
          p_ = after;
          continue;
        }
      }
      if (squeeze_ && (c == ' ' || c == '\t')) {
        blank_run();
        continue;
      }
      if (break_ && c == '\n') {
        line_breaks();
        continue;
      }
      // A stop byte that starts nothing here: an opening mark without its
      // span, the lead byte of a character that is not a mark, or a mark
      // inside a number kept whole.
      *o_++ = c;
      ++p_;
      s2_lf_ = false;
    }
    return finish();
  }

 private:
  static constexpr std::size_t SLACK = 64;
  static constexpr std::size_t BLOCK = 64;

  u8* data() { return reinterpret_cast<u8*>(out_.data()); }

  void build_classes() {
    std::memset(cls_, 0, sizeof cls_);
    auto stop = [&](u8 b) {
      if (!(cls_[b] & CLS_STOP)) {
        if (n_stop_ < MAX_STOP) {
          stop_bytes_[n_stop_++] = b;
        } else {
          simd_ok_ = false;  // more stop bytes than compares: the byte table serves
        }
      }
      cls_[b] |= CLS_STOP;
    };
    stop('[');
    opens_[static_cast<u8>('[')] = 1;
    if (brackets_) {
      for (u8 b : {u8('('), u8(0xE3), u8(0xEF)}) {  // "(", and the lead bytes of "【" and "（"
        stop(b);
        opens_[b] = 1;
      }
    }
    if (break_) {
      stop('\n');
      for (int b = 0; b < 256; ++b)
        if (marks_.is_ascii(static_cast<u8>(b)) || marks_.is_lead(static_cast<u8>(b)))
          stop(static_cast<u8>(b));
    }
    cls_[static_cast<u8>(' ')] |= CLS_BLANK;
    cls_[static_cast<u8>('\t')] |= CLS_BLANK;
    cls_[static_cast<u8>('\n')] |= CLS_LF;
#ifdef PREVADEL_CLEAN_SSE2
    for (int i = 0; i < MAX_STOP; ++i)
      stop_vecs_[i] = _mm_set1_epi8(static_cast<char>(stop_bytes_[i < n_stop_ ? i : 0]));
#endif
    build_nibble_tables();
  }

  // The stop bytes as two 16-entry tables: bit j of nib_hi_[h] is set for
  // the j-th distinct high half h of a stop byte, and bit j of nib_lo_[l]
  // for every stop byte h_j:l, so a byte is a stop exactly when the two
  // entries of its halves share a bit. Up to eight distinct high halves.
  void build_nibble_tables() {
    int bits = 0;
    for (int h = 0; h < 16; ++h) {
      bool used = false;
      for (int l = 0; l < 16; ++l) used = used || (cls_[h << 4 | l] & CLS_STOP);
      if (!used) continue;
      if (bits == 8) {
        nibbles_ok_ = false;
        return;
      }
      nib_hi_[h] = u8(1u << bits);
      for (int l = 0; l < 16; ++l)
        if (cls_[h << 4 | l] & CLS_STOP) nib_lo_[l] |= u8(1u << bits);
      ++bits;
    }
  }

  // Classifies the block b[0..len), sets src_ to where its bytes are copied
  // from (sub_ where they must be changed or near the end), and returns the bit mask of its bytes
  // that the main loop must look at. Two kinds of stop byte are taken care
  // of here instead, with the break on: an LF whose previous byte is neither
  // an LF nor a "]" (so the last character produced before it was no LF; it
  // is simply copied), and, when the break removes the marks, a lone ASCII
  // mark between two letters or digits (as in a time code), which becomes an
  // LF in sub_, unless it is a number's ".", "," or ":" kept whole,
  // which is simply copied.
  std::uint64_t load_block(const u8* b, std::size_t len) {
#ifdef PREVADEL_CLEAN_SSE2
    if (len == BLOCK && vectors16_) {
      BlockBits m;
      // The copies read the block's bytes straight from the text, but near its
      // end, where they would read past it, and where marks become LFs.
      if (end_ - b >= std::ptrdiff_t(2 * BLOCK)) {
        src_ = b;
      } else {
        std::memcpy(sub_, b, BLOCK);
        src_ = sub_;
      }
#ifdef PREVADEL_CLEAN_AVX2
      if (vectors32_) {
        classify_avx2(b, m);
      } else
#endif
      {
        classify_sse2(b, m);
      }
      std::uint64_t lone = 0;
      const std::uint64_t stop = block_stops(b, m, lone);
      if (lone != 0) {
        put_line_breaks(b, lone);
        src_ = sub_;
      }
      return stop;
    }
#endif
    std::uint64_t stop = 0, blank = 0, lf = 0;
    std::memcpy(sub_, b, len);
    src_ = sub_;
    for (std::size_t i = 0; i < len; ++i) {
      const u8 c = cls_[b[i]];
      stop |= std::uint64_t(c & CLS_STOP) << i;
      blank |= std::uint64_t((c & CLS_BLANK) >> 1) << i;
      lf |= std::uint64_t((c & CLS_LF) >> 2) << i;
    }
    return with_blanks(b, len, stop, stop, blank, lf);
  }

  // The bit masks of one 64-byte block, bit i for byte i. Only those that the
  // options use are filled in.
  struct BlockBits {
    std::uint64_t stop = 0, blank = 0, lf = 0;
    std::uint64_t open = 0, close = 0, high = 0, alnum = 0, digits = 0, separators = 0;
  };

  // The stop mask of the 64-byte block b from its classes, with the stops
  // that the block copy takes care of left out; `lone` gets those of them
  // that the copy must turn into LFs (see load_block).
  std::uint64_t block_stops(const u8* b, const BlockBits& m, std::uint64_t& lone) const {
    if (!break_) return with_blanks(b, BLOCK, m.stop, m.stop, m.blank, m.lf);
    std::uint64_t handled = m.lf & ~((m.lf | m.close) << 1) & ~std::uint64_t(1);
    const std::uint64_t ascii_marks = m.stop & ~m.open & ~m.lf & ~m.high;
    // A digit on each side in the block: neither can end or start a span.
    const std::uint64_t in_numbers =
        keep_numbers_ ? ascii_marks & m.separators & (m.digits << 1) & (m.digits >> 1) : 0;
    handled |= in_numbers;
    if (!keep_) {
      lone = ascii_marks & ~in_numbers & (m.alnum << 1) & (m.alnum >> 1);
      handled |= lone;
    }
    // A blank decides by what follows it before any of this.
    return with_blanks(b, BLOCK, m.stop & ~handled, m.stop, m.blank, m.lf);
  }

#ifdef PREVADEL_CLEAN_SSE2
  // Classifies b[0..64), 16 bytes at a time.
  void classify_sse2(const u8* b, BlockBits& m) {
#pragma GCC unroll 4
    for (std::size_t k = 0; k < BLOCK; k += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
      // A fixed number of compares (the list is padded with repeats), so
      // the loop unrolls and costs no mispredicted exit.
      const __m128i eq_open = _mm_cmpeq_epi8(x, stop_vecs_[0]);
      __m128i s = eq_open;
      if (n_stop_ > 1)
#pragma GCC unroll 12
        for (int i = 1; i < MAX_STOP; ++i) s = _mm_or_si128(s, _mm_cmpeq_epi8(x, stop_vecs_[i]));
      m.stop |= bits16(s) << k;
      m.lf |= bits16(_mm_cmpeq_epi8(x, _mm_set1_epi8('\n'))) << k;
      if (squeeze_)
        m.blank |= bits16(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\t'))))
                   << k;
      if (break_) {
        m.open |= bits16(eq_open) << k;
        m.close |= bits16(_mm_cmpeq_epi8(x, _mm_set1_epi8(']'))) << k;
        if (brackets_) {
          // "(" is a stop but no mark; ")" and the last bytes of "】" (0x91)
          // and "）" (0x89) may end a removed span, as "]" does.
          m.open |= bits16(_mm_cmpeq_epi8(x, _mm_set1_epi8('('))) << k;
          m.close |= bits16(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(')')),
                                         _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(char(0x91))),
                                                      _mm_cmpeq_epi8(x, _mm_set1_epi8(char(0x89))))))
                     << k;
        }
        m.high |= bits16(x) << k;
        // '0'..'9' and, case folded, 'a'..'z', by signed compares after a shift
        const __m128i digit =
            _mm_cmplt_epi8(_mm_add_epi8(x, _mm_set1_epi8(char(128 - '0'))), _mm_set1_epi8(char(-128 + 10)));
        if (!keep_) {
          const __m128i letter = _mm_cmplt_epi8(
              _mm_add_epi8(_mm_or_si128(x, _mm_set1_epi8(0x20)), _mm_set1_epi8(char(128 - 'a'))),
              _mm_set1_epi8(char(-128 + 26)));
          m.alnum |= bits16(_mm_or_si128(digit, letter)) << k;
        }
        if (keep_numbers_) {
          m.digits |= bits16(digit) << k;
          m.separators |= bits16(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('.')),
                                              _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(',')),
                                                           _mm_cmpeq_epi8(x, _mm_set1_epi8(':')))))
                          << k;
        }
      }
    }
  }
#endif

#ifdef PREVADEL_CLEAN_AVX2
  // The same as classify_sse2, 32 bytes at a time, the stop bytes found by
  // two 16-entry table look-ups (by the low and the high half of each byte)
  // instead of one compare per stop byte. Called only where the CPU has AVX2.
  // It keeps no 32-byte value in memory: the Windows ABI does not align the
  // stack for them.
  __attribute__((target("avx2"))) void classify_avx2(const u8* b, BlockBits& m) {
    const __m256i lo_table = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(nib_lo_)));
    const __m256i hi_table = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(nib_hi_)));
    const __m256i low4 = _mm256_set1_epi8(0x0F);
    const __m256i zero = _mm256_setzero_si256();
    for (std::size_t k = 0; k < BLOCK; k += 32) {
      const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k));
      const __m256i lo = _mm256_shuffle_epi8(lo_table, _mm256_and_si256(x, low4));
      const __m256i hi = _mm256_shuffle_epi8(hi_table, _mm256_and_si256(_mm256_srli_epi16(x, 4), low4));
      m.stop |= std::uint64_t(~bits32(_mm256_cmpeq_epi8(_mm256_and_si256(lo, hi), zero))) << k;
      m.lf |= std::uint64_t(bits32(_mm256_cmpeq_epi8(x, _mm256_set1_epi8('\n')))) << k;
      if (squeeze_)
        m.blank |= std::uint64_t(bits32(_mm256_or_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(' ')),
                                                        _mm256_cmpeq_epi8(x, _mm256_set1_epi8('\t')))))
                   << k;
      if (break_) {
        __m256i open = _mm256_cmpeq_epi8(x, _mm256_set1_epi8('['));
        __m256i close = _mm256_cmpeq_epi8(x, _mm256_set1_epi8(']'));
        if (brackets_) {
          open = _mm256_or_si256(open, _mm256_cmpeq_epi8(x, _mm256_set1_epi8('(')));
          close = _mm256_or_si256(
              close, _mm256_or_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(')')),
                                     _mm256_or_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(char(0x91))),
                                                     _mm256_cmpeq_epi8(x, _mm256_set1_epi8(char(0x89))))));
        }
        m.open |= std::uint64_t(bits32(open)) << k;
        m.close |= std::uint64_t(bits32(close)) << k;
        m.high |= std::uint64_t(bits32(x)) << k;
        const __m256i digit = _mm256_cmpgt_epi8(_mm256_set1_epi8(char(-128 + 10)),
                                                _mm256_add_epi8(x, _mm256_set1_epi8(char(128 - '0'))));
        if (!keep_) {
          const __m256i letter = _mm256_cmpgt_epi8(
              _mm256_set1_epi8(char(-128 + 26)),
              _mm256_add_epi8(_mm256_or_si256(x, _mm256_set1_epi8(0x20)), _mm256_set1_epi8(char(128 - 'a'))));
          m.alnum |= std::uint64_t(bits32(_mm256_or_si256(digit, letter))) << k;
        }
        if (keep_numbers_) {
          m.digits |= std::uint64_t(bits32(digit)) << k;
          m.separators |= std::uint64_t(bits32(_mm256_or_si256(
                              _mm256_cmpeq_epi8(x, _mm256_set1_epi8('.')),
                              _mm256_or_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(',')),
                                              _mm256_cmpeq_epi8(x, _mm256_set1_epi8(':'))))))
                          << k;
        }
      }
    }
  }

  // Copies whole 64-byte blocks from p_ for as long as they hold no stop
  // and need no change, 32 bytes at a time; leaves p_ at the first other
  // block (which the block-by-block copy then reads again).
  __attribute__((target("avx2"))) void copy_plain_blocks_avx2() {
    const u8* p = p_;
    u8* o = o_;
    while (end_ - p >= std::ptrdiff_t(2 * BLOCK)) {
      BlockBits m;
      classify_avx2(p, m);
      std::uint64_t lone = 0;
      if ((block_stops(p, m, lone) | lone) != 0) break;
      const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), x0);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32), x1);
      p += BLOCK;
      o += BLOCK;
    }
    if (p != p_) {
      if (break_) s2_lf_ = p[-1] == '\n';
      p_ = p;
      o_ = o;
    }
  }

  __attribute__((target("avx2"))) static std::uint32_t bits32(__m256i v) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
  }
#endif

  // Adds to `stop` the blanks and tabs that matter: those followed by
  // another blank or tab, an LF, a "[" or a stop byte (`all_stops`). The byte
  // after the block decides for its last bit.
  std::uint64_t with_blanks(const u8* b, std::size_t len, std::uint64_t stop,
                            std::uint64_t all_stops, std::uint64_t blank, std::uint64_t lf) const {
    if (!squeeze_) return stop;
    std::uint64_t after = (all_stops | blank | lf) >> 1;
    const bool at_end = b + len >= end_;
    const u8 next = at_end ? 0 : b[len];
    after |= std::uint64_t(at_end | (cls_[next] != 0)) << (len - 1);
    return stop | (blank & after);
  }

#ifdef PREVADEL_CLEAN_SSE2
  static std::uint64_t bits16(__m128i v) { return std::uint16_t(_mm_movemask_epi8(v)); }

  // Copies b[0..64) into sub_ with an LF at every set bit of `where`.
  void put_line_breaks(const u8* b, std::uint64_t where) {
    const __m128i select = _mm_set1_epi64x(0x8040201008040201ll);
    const __m128i nl = _mm_set1_epi8('\n');
#pragma GCC unroll 4
    for (std::size_t k = 0; k < BLOCK; k += 16) {
      const unsigned m = unsigned(where >> k) & 0xFFFF;
      const __m128i spread = _mm_set_epi64x(
          static_cast<long long>(0x0101010101010101ull * (m >> 8)),
          static_cast<long long>(0x0101010101010101ull * (m & 0xFF)));
      const __m128i sel = _mm_cmpeq_epi8(_mm_and_si128(spread, select), select);
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
      _mm_store_si128(reinterpret_cast<__m128i*>(sub_ + k), _mm_or_si128(_mm_andnot_si128(sel, x), _mm_and_si128(sel, nl)));
    }
  }
#endif

  // Copies from p_ up to the next byte the main loop must look at, or to the
  // end, and leaves p_ there.
  void copy_to_stop() {
    for (;;) {
      std::size_t i = static_cast<std::size_t>(p_ - begin_);
      if (i - blk_pos_ >= blk_len_) {
        if (p_ >= end_) return;
#ifdef PREVADEL_CLEAN_AVX2
        // Only after a block without stops: in text with stops every few
        // dozen bytes, trying costs a classification per block for nothing.
        if (vectors32_ && mask_ == 0) {
          copy_plain_blocks_avx2();
          i = static_cast<std::size_t>(p_ - begin_);
        }
#endif
        blk_pos_ = i;
        blk_len_ = std::min<std::size_t>(BLOCK, static_cast<std::size_t>(end_ - p_));
        mask_ = load_block(p_, blk_len_);
      }
      const std::size_t off = i - blk_pos_;
      const std::uint64_t m = mask_ >> off;
      const std::size_t n = m != 0 ? static_cast<std::size_t>(__builtin_ctzll(m)) : blk_len_ - off;
      if (n != 0) {
        copy_from_block(src_ + off, n);
        p_ += n;
        if (break_) s2_lf_ = src_[off + n - 1] == '\n';
      }
      if (m != 0) return;
    }
  }

  // Copies n <= BLOCK bytes of the block from `s` to the output, in 16-byte
  // stores that may write up to 63 bytes past them into the slack (and so
  // reading up to 63 bytes past them: `s` is in the first 64 bytes of sub_
  // or of a block that has 128 bytes of text from its start).
  void copy_from_block(const u8* s, std::size_t n) {
#ifdef PREVADEL_CLEAN_SSE2
    auto move16 = [&](std::size_t i) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o_ + i),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
    };
    // Always 64 bytes: a branch on n would be mispredicted often.
    move16(0);
    move16(16);
    move16(32);
    move16(48);
#else
    std::memcpy(o_, s, n);
#endif
    o_ += n;
  }

  // The end of the bracket span of the rule that starts at `at`, or nullptr
  // (also when no opening mark starts there). A span runs to the first
  // closing mark of its kind on its line; when there is none, no opening mark
  // of that kind before that line's end starts a span either, which keeps a
  // line of many opening marks linear.
  const u8* span_end(const u8* at) {
    detail::Opener opener;
    if (!detail::opener_at(at, end_, brackets_, opener)) return nullptr;
    if (at >= fail_from_[opener.kind] && at < fail_until_[opener.kind]) return nullptr;
    const u8* stop = nullptr;
    const u8* after = detail::span_close(at, opener, end_, prefix_, stop);
    if (after == nullptr) {
      if (stop != nullptr) {
        fail_from_[opener.kind] = at;
        fail_until_[opener.kind] = stop;
      }
      return nullptr;
    }
    if (at != last_span_end_) spans_begin_ = at;
    last_span_end_ = after;
    return after;
  }

  // Whether the mark at p_ is a ".", "," or ":" with an ASCII digit right
  // before and right after it once the spans are removed: a number's, kept
  // whole. The spans right after it are looked up (and so removed) here.
  bool inside_number() {
    const u8 c = *p_;
    if (c != '.' && c != ',' && c != ':') return false;
    const u8* before = p_ == last_span_end_ ? spans_begin_ : p_;
    if (before == begin_ || !is_digit(before[-1])) return false;
    const u8* q = p_ + 1;
    while (q < end_ && opens_[*q]) {
      const u8* after = span_end(q);
      if (after == nullptr) break;
      q = after;
    }
    return q < end_ && is_digit(*q);
  }

  static bool is_digit(u8 b) { return b >= '0' && b <= '9'; }

  // A run of blanks and tabs (spans inside it removed). The squeeze makes it
  // one blank (a single tab stays a tab); that blank goes when an LF follows,
  // either one of the text or the one a removing break puts in place of the
  // marks that follow. At the end of the text the run goes in the trim.
  void blank_run() {
    const u8 first = *p_;
    std::size_t count = 0;
    while (p_ < end_) {
      if (*p_ == ' ' || *p_ == '\t') {
        ++count;
        ++p_;
      } else if (const u8* after = opens_[*p_] ? span_end(p_) : nullptr) {
        p_ = after;
      } else {
        break;
      }
    }
    s2_lf_ = false;
    const bool single_tab = count == 1 && first == '\t';
    if (p_ == end_) return;
    if (!single_tab) {
      if (*p_ == '\n') return;
      if (break_ && !keep_ && marks_.len_at(p_, end_) != 0) return;
    }
    *o_++ = count >= 2 ? ' ' : first;
  }

  // A run of LFs with the break on: the collapse keeps one, and none when
  // the last character produced was an LF already.
  void line_breaks() {
    if (!s2_lf_) *o_++ = '\n';
    s2_lf_ = true;
    do ++p_;
    while (p_ < end_ && *p_ == '\n');
  }

  // A run of marks, the first of length k at p_, and all the white space after
  // it (spans inside removed): one LF, after the marks when they are kept.
  void punct_run(std::size_t k) {
    for (;;) {  // k is the length of the mark at p_
      if (keep_) {
        std::memcpy(o_, p_, k);
        o_ += k;
      }
      p_ += k;
      k = 0;
      while (p_ < end_) {
        k = marks_.len_at(p_, end_);
        if (k != 0 || !opens_[*p_]) break;
        const u8* after = span_end(p_);
        if (after == nullptr) break;
        p_ = after;
      }
      if (k == 0) break;
    }
    while (p_ < end_) {
      if (const std::size_t k = white_space_len(p_, end_)) {
        p_ += k;
      } else if (const u8* after = opens_[*p_] ? span_end(p_) : nullptr) {
        p_ = after;
      } else {
        break;
      }
    }
    if (keep_) {
      emit_kept_break();
    } else if (!s2_lf_) {
      *o_++ = '\n';
    }
    s2_lf_ = true;
  }

  // The one place where the output can outgrow the input: keep the slack
  // that copy_from_block() relies on for all the input still to come.
  void emit_kept_break() {
    const std::size_t need = static_cast<std::size_t>(end_ - p_) + SLACK + 1;
    if (static_cast<std::size_t>(cap_end_ - o_) < need) {
      const std::size_t used = static_cast<std::size_t>(o_ - data());
      out_.resize(used + need + (end_ - p_) / 8 + 4096);
      o_ = data() + used;
      cap_end_ = data() + out_.size();
    }
    *o_++ = '\n';
  }

  // The trim: white space off both ends, then one LF unless nothing is left.
  std::string finish() { return detail::trim_and_terminate(std::move(out_), static_cast<std::size_t>(o_ - data())); }

  const u8* const begin_;
  const u8* const end_;
  const u8* p_;
  static constexpr bool squeeze_ = Squeeze;
  static constexpr bool break_ = Break;
  static constexpr bool keep_ = Keep;              // with the break on
  static constexpr bool brackets_ = Brackets;      // the all-brackets rule: four kinds of span
  static constexpr bool keep_numbers_ = KeepNumbers;  // with the break on
  const std::string_view prefix_;
  const MarkSet& marks_;

  std::string out_;
  u8* o_ = nullptr;
  u8* cap_end_ = nullptr;

  // Whether the last character that the break and the collapse produced was
  // an LF; only looked at with the break on.
  bool s2_lf_ = false;
  // By kind ("[", "(", "【", "（"): no opening mark from fail_from_ up to
  // fail_until_ starts a span. (The look-ahead of inside_number may find a
  // failure before the spans ahead of it are removed, so the range has a start.)
  const u8* fail_from_[4] = {};
  const u8* fail_until_[4] = {};
  // The last removed span ended at last_span_end_; the run of spans that
  // ended there began at spans_begin_ (for the look back of inside_number).
  const u8* last_span_end_ = nullptr;
  const u8* spans_begin_ = nullptr;

  u8 cls_[256];
  u8 opens_[256] = {};  // the first bytes of the rule's opening marks
  // "[", LF, the six ASCII marks and two lead bytes of the common mode, and
  // "(" under the all-brackets rule (whose other openers share the leads).
  static constexpr int MAX_STOP = 12;
  u8 stop_bytes_[MAX_STOP] = {};
  int n_stop_ = 0;
  bool simd_ok_ = true;
#ifdef PREVADEL_CLEAN_SSE2
  __m128i stop_vecs_[MAX_STOP];
#endif
  alignas(16) u8 nib_lo_[16] = {};
  alignas(16) u8 nib_hi_[16] = {};
  bool nibbles_ok_ = true;
  // The classifiers the kernel level and the stop bytes allow: 16-byte
  // compares, and the 32-byte table look-ups with whole-block copies.
  bool vectors16_ = false;
  bool vectors32_ = false;
  // The current block: its position, length, stop mask and bytes (with room
  // for the 16-byte loads of copy_from_block past its end).
  alignas(16) u8 sub_[2 * BLOCK] = {};
  const u8* src_ = sub_;  // the block's bytes as they are copied: sub_ or the text
  std::size_t blk_pos_ = 0;
  std::size_t blk_len_ = 0;
  std::uint64_t mask_ = 0;
};

}  // namespace

namespace {

template <bool Squeeze, bool Brackets>
std::string clean_with(std::string_view text, const CleaningOptions& o, cpu::Kernel code) {
  if (!o.break_lines) return StopsCleaner<Squeeze, false, false, Brackets, false>(text, o, code).run();
  const bool keep = !o.remove_break_marks;
  if (o.keep_numbers)
    return keep ? StopsCleaner<Squeeze, true, true, Brackets, true>(text, o, code).run()
                : StopsCleaner<Squeeze, true, false, Brackets, true>(text, o, code).run();
  return keep ? StopsCleaner<Squeeze, true, true, Brackets, false>(text, o, code).run()
              : StopsCleaner<Squeeze, true, false, Brackets, false>(text, o, code).run();
}

}  // namespace

std::string detail::clean_by_stops(std::string_view text, const CleaningOptions& options, cpu::Kernel code) {
  const bool brackets = options.rule == BracketRule::all_brackets;
  if (options.squeeze_blanks)
    return brackets ? clean_with<true, true>(text, options, code) : clean_with<true, false>(text, options, code);
  return brackets ? clean_with<false, true>(text, options, code) : clean_with<false, false>(text, options, code);
}

}  // namespace prevadel
