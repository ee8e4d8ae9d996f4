// UTF-8 is checked by our own reader: block kernels (utf8_blocks.h) over
// whole blocks, the portable code here for the rest and as the reference.
// GB 18030 and code page 936 are read through tables filled from ICU's
// converters, one table look-up per character instead of ICU's state machine
// and a UTF-16 round trip, a pair of bytes at a time (ASCII too), runs of
// ASCII sixteen bytes at a time.
#include "files/text_decoding.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "files/utf8_blocks.h"
#include "platform/platform.h"
#include "unicode/utf8.h"
#include "work/ordered_work.h"

namespace prevadel::decoding {

namespace {

// ---------------------------------------------------------------- UTF-8

// The portable UTF-8 code: the reference for the block kernels of
// utf8_blocks.h, their tail, and the whole work where there is no kernel.

// Validates [p, end), p the start of a character, ASCII runs 16 bytes at a
// time; offsets in `failure` count from `begin`. Returns true and sets
// `cr_seen` if a CR occurs (leaves it otherwise), or false with `failure` set.
bool validate_portable(const unsigned char* begin, const unsigned char* p, const unsigned char* end,
                       DecodeFailure& failure, bool& cr_seen) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
#endif
  for (;;) {
#if defined(__SSE2__)
    while (end - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const int high = _mm_movemask_epi8(v);
      const int crs = _mm_movemask_epi8(_mm_cmpeq_epi8(v, cr));
      if (high != 0) {
        const int k = __builtin_ctz(static_cast<unsigned>(high));
        cr_seen = cr_seen || (crs & ((1 << k) - 1)) != 0;
        p += k;
        break;
      }
      cr_seen = cr_seen || crs != 0;
      p += 16;
    }
#endif
    for (; p < end && *p < 0x80; ++p) {
      if (*p == '\r') cr_seen = true;
    }
    if (p == end) return true;
    // Non-ASCII text such as Chinese comes in runs: stay here until ASCII.
    while (p < end && *p >= 0x80) {
      // Most of it is three-byte characters whose lead byte allows any
      // continuation bytes (E1..EC, EE, EF): checked without the table.
      if (end - p >= 3 && static_cast<unsigned char>(*p - 0xE1) <= 0x0E && *p != 0xED && (p[1] & 0xC0) == 0x80 &&
          (p[2] & 0xC0) == 0x80) {
        p += 3;
        continue;
      }
      const int length = unicode::sequence_length(p, end);
      if (length <= 0) {
        failure = DecodeFailure{static_cast<std::size_t>(p - begin), *p, length < 0};
        return false;
      }
      p += length;
    }
  }
}

// Writes [p, end) at w with each CR LF and each lone CR as LF, dropping a
// leading LF when `after_cr` (the byte before p was a CR). w may be p or lie
// before it. Returns the end of what was written.
char* translate_portable(const unsigned char* p, const unsigned char* end, char* w, bool after_cr) {
  if (after_cr && p < end && *p == '\n') ++p;
  while (p < end) {
#if defined(__SSE2__)
    // Sixteen bytes without CR move at once (storing at w <= p overwrites
    // only bytes already loaded); the bytes before a CR among them in one
    // short move.
    const __m128i cr = _mm_set1_epi8('\r');
    while (end - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(v, cr));
      if (mask != 0) {
        const int k = __builtin_ctz(static_cast<unsigned>(mask));
        std::memmove(w, p, static_cast<std::size_t>(k));
        p += k;
        w += k;
        break;
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(w), v);
      p += 16;
      w += 16;
    }
#endif
    while (p < end && *p != '\r') *w++ = static_cast<char>(*p++);
    if (p < end) {
      *w++ = '\n';
      ++p;
      if (p < end && *p == '\n') ++p;
    }
  }
  return w;
}

// Where the portable code takes over from a block kernel that stopped at
// `stop`: the start of the character holding the byte before it (the kernel
// passed well-formed characters only, but the last may be cut off), or
// `stop` itself at the start.
std::size_t character_start(const unsigned char* text, std::size_t stop) {
  if (stop == 0) return 0;
  std::size_t start = stop - 1;
  while (start > 0 && stop - start < 4 && (text[start] & 0xC0) == 0x80) --start;
  return start;
}

// The input of append_utf8_translated() is taken in pieces of this size, so
// that the output grows (and is zero-filled by std::string) a piece at a
// time, in cache, just before it is written.
constexpr std::size_t UTF8_PIECE = std::size_t{64} << 10;

// ---------------------------------------------------------------- tables

constexpr unsigned LEAD_FIRST = 0x81, LEAD_LAST = 0xFE;
constexpr unsigned TRAIL_FIRST = 0x40, TRAIL_COUNT = 0xFF - TRAIL_FIRST;  // 0x40..0xFE
constexpr std::uint32_t FOUR_BMP_COUNT = 39420;       // 0x81308130..0x8431A439: the BMP
constexpr std::uint32_t FOUR_SUPPLEMENTARY = 189000;  // 0x90308130: U+10000, then in order
constexpr char32_t NONE = 0xFFFFFFFF;

// What a byte is when a character starts on it.
enum class Start : std::uint8_t { invalid, single, lead };

struct Tables {
  Start start[256];
  char32_t single[256];
  std::vector<char32_t> two;   // (lead - 0x81) * TRAIL_COUNT + (trail - 0x40)
  std::vector<char32_t> four;  // four-byte BMP characters by linear index; empty: no four-byte form
  // Every pair of bytes (first + second * 256: the pair read as a
  // little-endian number) that is a two-byte character,
  // two ASCII characters or CR LF, as the UTF-8 to store: the bytes in the
  // low three bytes (first byte lowest), their count in the top byte; 0 for
  // any other pair (a lone CR, unmapped, four-byte forms, a character that
  // needs four bytes of UTF-8, for which `two` is consulted).
  std::vector<std::uint32_t> pair_utf8;
  // Whether every ASCII byte is the character itself (then runs of it are
  // copied as they are).
  bool ascii_same = false;
};

// The index of the pair of bytes at p in Tables::pair_utf8.
inline unsigned pair_index(const unsigned char* p) { return p[0] | static_cast<unsigned>(p[1]) << 8; }

std::uint32_t packed_utf8(char32_t cp) {
  if (cp == NONE || cp >= 0x10000) return 0;
  char bytes[4];
  const auto length = static_cast<std::uint32_t>(unicode::encode(bytes, cp) - bytes);
  std::uint32_t packed = length << 24;
  for (std::uint32_t i = 0; i < length; ++i) packed |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return packed;
}

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// Converts one would-be character with ICU's strict converter: its code
// point, or NONE when the bytes are not exactly one character.
char32_t icu_character(UConverter* converter, const char* bytes, int size) {
  ucnv_reset(converter);
  UChar units[8];
  UChar* target = units;
  const char* source = bytes;
  UErrorCode status = U_ZERO_ERROR;
  ucnv_toUnicode(converter, &target, units + 8, &source, bytes + size, nullptr, /*flush=*/true, &status);
  if (U_FAILURE(status) || source != bytes + size) return NONE;
  const std::ptrdiff_t count = target - units;
  if (count == 1 && !U16_IS_SURROGATE(units[0])) return units[0];
  if (count == 2 && U16_IS_LEAD(units[0]) && U16_IS_TRAIL(units[1])) return U16_GET_SUPPLEMENTARY(units[0], units[1]);
  return NONE;
}

// Whether the byte alone is cut off: the start of a longer character.
bool icu_truncated(UConverter* converter, char byte) {
  ucnv_reset(converter);
  UChar units[8];
  UChar* target = units;
  const char* source = &byte;
  UErrorCode status = U_ZERO_ERROR;
  ucnv_toUnicode(converter, &target, units + 8, &source, &byte + 1, nullptr, /*flush=*/true, &status);
  return status == U_TRUNCATED_CHAR_FOUND;
}

Tables build_tables(ChineseCode code) {
  const char* icu_name = code == ChineseCode::gb18030 ? "gb18030" : "windows-936-2000";
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(icu_name, &status));
  if (U_SUCCESS(status)) {
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  }
  if (U_FAILURE(status)) throw std::runtime_error(std::string("no converter available (") + u_errorName(status) + ")");
  UConverter* c = converter.get();

  Tables t;
  for (unsigned b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    t.single[b] = NONE;
    if (b >= LEAD_FIRST && b <= LEAD_LAST && icu_truncated(c, byte)) {
      t.start[b] = Start::lead;
    } else if (code == ChineseCode::cp936 && b >= 0x80) {
      // Code page 936 as settled here: a character starts only on ASCII or a
      // lead byte, though Microsoft's table maps 0x80 and 0xFF alone.
      t.start[b] = Start::invalid;
    } else {
      t.single[b] = icu_character(c, &byte, 1);
      t.start[b] = t.single[b] == NONE ? Start::invalid : Start::single;
    }
  }
  t.ascii_same = true;
  for (unsigned b = 0; b < 0x80; ++b) t.ascii_same = t.ascii_same && t.single[b] == b;
  t.two.assign((LEAD_LAST - LEAD_FIRST + 1) * TRAIL_COUNT, NONE);
  for (unsigned lead = LEAD_FIRST; lead <= LEAD_LAST; ++lead) {
    for (unsigned trail = TRAIL_FIRST; trail < 0xFF; ++trail) {
      const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      t.two[(lead - LEAD_FIRST) * TRAIL_COUNT + (trail - TRAIL_FIRST)] = icu_character(c, bytes, 2);
    }
  }
  t.pair_utf8.assign(std::size_t{1} << 16, 0);
  // Two ASCII characters (a CR only in CR LF, read as LF) are a pair too:
  // ASCII text, Chinese text and line ends go through one loop, which keeps
  // its branches predictable on mixed subtitle lines.
  for (unsigned first = 0; first < 0x80; ++first) {
    for (unsigned second = 0; second < 0x80; ++second) {
      if (t.single[first] != first || t.single[second] != second || second == '\r') continue;
      if (first == '\r') {
        if (second == '\n') t.pair_utf8[second << 8 | first] = std::uint32_t{1} << 24 | '\n';
        continue;
      }
      t.pair_utf8[second << 8 | first] = std::uint32_t{2} << 24 | second << 8 | first;
    }
  }
  for (unsigned lead = LEAD_FIRST; lead <= LEAD_LAST; ++lead) {
    for (unsigned trail = TRAIL_FIRST; trail < 0xFF; ++trail) {
      t.pair_utf8[trail << 8 | lead] = packed_utf8(t.two[(lead - LEAD_FIRST) * TRAIL_COUNT + (trail - TRAIL_FIRST)]);
    }
  }
  if (code == ChineseCode::gb18030) {
    t.four.assign(FOUR_BMP_COUNT, NONE);
    for (std::uint32_t index = 0; index < FOUR_BMP_COUNT; ++index) {
      const char bytes[4] = {static_cast<char>(0x81 + index / 12600), static_cast<char>(0x30 + index / 1260 % 10),
                             static_cast<char>(0x81 + index / 10 % 126), static_cast<char>(0x30 + index % 10)};
      t.four[index] = icu_character(c, bytes, 4);
    }
  }
  return t;
}

const Tables& tables(ChineseCode code) {
  // Filled once per process, on first use, from the ICU the program runs with.
  static std::once_flag once[2];
  static std::unique_ptr<Tables> built[2];
  const int i = code == ChineseCode::gb18030 ? 0 : 1;
  std::call_once(once[i], [&] { built[i] = std::make_unique<Tables>(build_tables(code)); });
  return *built[i];
}

inline bool is_digit(unsigned char b) { return b >= 0x30 && b <= 0x39; }
inline bool is_lead(unsigned char b) { return b >= LEAD_FIRST && b <= LEAD_LAST; }

// The character at p (a lead byte) of `t`: sets `cp` and returns its length,
// or returns 0 when it is invalid, -1 when it is cut off by `end`.
inline int multi_byte(const Tables& t, const unsigned char* p, const unsigned char* end, char32_t& cp) {
  if (end - p < 2) return -1;
  const unsigned char b2 = p[1];
  if (b2 >= TRAIL_FIRST && b2 != 0xFF) {
    cp = t.two[(p[0] - LEAD_FIRST) * TRAIL_COUNT + (b2 - TRAIL_FIRST)];
    return cp == NONE ? 0 : 2;
  }
  if (t.four.empty() || !is_digit(b2)) return 0;
  if (end - p < 3) return -1;
  if (!is_lead(p[2])) return 0;
  if (end - p < 4) return -1;
  if (!is_digit(p[3])) return 0;
  const std::uint32_t index =
      ((static_cast<std::uint32_t>(p[0] - 0x81) * 10 + (b2 - 0x30)) * 126 + (p[2] - 0x81)) * 10 + (p[3] - 0x30);
  if (index < FOUR_BMP_COUNT) {
    cp = t.four[index];
  } else if (index >= FOUR_SUPPLEMENTARY && index - FOUR_SUPPLEMENTARY < 0x100000) {
    cp = 0x10000 + (index - FOUR_SUPPLEMENTARY);
  } else {
    return 0;
  }
  return cp == NONE ? 0 : 4;
}

}  // namespace

bool validate_utf8(const char* in, std::size_t size, DecodeFailure& failure, bool* has_cr) {
  const auto* text = reinterpret_cast<const unsigned char*>(in);
  bool cr_seen = false;
  const std::size_t stop = blocks::validate(text, 0, size, cr_seen);
  if (!validate_portable(text, text + character_start(text, stop), text + size, failure, cr_seen)) return false;
  if (has_cr != nullptr) *has_cr = cr_seen;
  return true;
}

bool append_utf8_translated(std::string_view bytes, std::string& out, DecodeFailure& failure) {
  const auto* text = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  const std::size_t base = out.size();
  std::size_t written = 0;
  bool after_cr = false;
  std::size_t done = 0;
  for (;;) {
    const std::size_t piece_end = std::min(size, done + UTF8_PIECE);
    out.resize(base + written + (piece_end - done));
    const std::size_t stop = blocks::validate_translating(text, done, piece_end, out.data() + base, written, after_cr);
    const bool faulty = piece_end - stop >= 64;
    done = stop;
    if (faulty || piece_end == size) break;
  }
  // The rest, and the exact place of a fault, in the portable code.
  bool cr_seen = false;
  if (!validate_portable(text, text + character_start(text, done), text + size, failure, cr_seen)) return false;
  out.resize(base + written + (size - done));
  char* const w = translate_portable(text + done, text + size, out.data() + base + written, after_cr);
  out.resize(static_cast<std::size_t>(w - out.data()));
  return true;
}

std::size_t translate_line_ends_in_place(char* data, std::size_t size, std::size_t skip) {
  const auto* text = reinterpret_cast<const unsigned char*>(data);
  std::size_t from = skip;
  // Up to the first CR nothing moves unless a prefix is skipped.
  if (skip == 0) {
    const void* cr = std::memchr(data, '\r', size);
    if (cr == nullptr) return size;
    from = static_cast<std::size_t>(static_cast<const char*>(cr) - data);
  }
  std::size_t written = from - skip;
  bool after_cr = false;
  const std::size_t stop = blocks::translate(text, from, size, data, written, after_cr);
  return static_cast<std::size_t>(translate_portable(text + stop, text + size, data + written, after_cr) - data);
}

namespace {

// The most UTF-8 a part of `size` bytes becomes: 3 bytes for 2 read, 4 for
// 4, 1 for 1.
constexpr std::size_t utf8_bound(std::size_t size) { return size + size / 2; }

// Parts decoded ahead of the one appended last, per thread.
constexpr std::size_t PARTS_AHEAD_PER_THREAD = 4;

// Stores may run this far ahead of the text written.
constexpr std::size_t STORE_SLACK = 64;
// With less room than STORE_SLACK + 3 left, at most this many bytes remain.
constexpr std::size_t TAIL_MAX = STORE_SLACK;

// Decodes [from, piece_end) of [begin, end) into w (a character that starts
// before piece_end may end up to 3 bytes after it), with room for
// utf8_bound(piece_end - from) + STORE_SLACK bytes. Returns the end of the
// text written and sets `from` past the last character, or returns nullptr
// with `failure` set.
char* decode_piece(const Tables& t, const unsigned char* begin, const unsigned char*& from,
                   const unsigned char* piece_end, const unsigned char* end, char* w, DecodeFailure& failure) {
  const unsigned char* p = from;  // kept in a register, not behind the reference
  [[maybe_unused]] const bool ascii_same = t.ascii_same;  // (not read again after every store)
  const std::uint32_t* const pairs = t.pair_utf8.data();
  // Pairs of bytes: two-byte characters, two ASCII characters or CR LF, one
  // look-up and one 4-byte store each, the length kept. Stops at a pair that
  // is none of these, or at `stop`.
  auto take_pairs = [&](const unsigned char* stop) {
    while (p < stop && piece_end - p >= 2) {
      const std::uint32_t packed = pairs[pair_index(p)];
      if (packed == 0) return;
      std::memcpy(w, &packed, 4);
      w += packed >> 24;
      p += 2;
    }
  };
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
#endif
  while (p < piece_end) {
#if defined(__SSE2__)
    // Sixteen bytes of ASCII without CR move at once; else the ASCII before
    // the first other byte, then pairs over the next sixteen bytes, so that
    // ASCII and Chinese runs take their own paths without a branch per byte.
    if (ascii_same && piece_end - p >= 16) {
      // The input is read once, from memory: asked for 1 KiB ahead (a hint,
      // harmless past the end), which the measurements showed to pay.
      _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(p) + 1024), _MM_HINT_T0);
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const unsigned others =
          static_cast<unsigned>(_mm_movemask_epi8(v) | _mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(w), v);
      if (others == 0) {
        p += 16;
        w += 16;
        continue;
      }
      const unsigned ascii = static_cast<unsigned>(__builtin_ctz(others));
      p += ascii;
      w += ascii;
      const unsigned char* const group_end = p + 16;
      take_pairs(group_end);
      if (p >= group_end || piece_end - p < 2) continue;
    } else {
      take_pairs(piece_end);
    }
#else
    take_pairs(piece_end);
#endif
    if (p == piece_end) break;
    const unsigned char b = *p;
    if (b < 0x80 && b != '\r' && t.single[b] == b) {  // one ASCII character before a lead byte
      *w++ = static_cast<char>(b);
      ++p;
      continue;
    }
    if (b == '\r') {
      *w++ = '\n';
      ++p;
      if (p < end && *p == '\n') ++p;
      continue;
    }
    char32_t cp = NONE;
    int length = 0;
    switch (t.start[b]) {
      case Start::single:
        cp = t.single[b];
        length = 1;
        break;
      case Start::lead:
        length = multi_byte(t, p, end, cp);
        break;
      case Start::invalid:
        break;
    }
    if (length <= 0) {
      failure = DecodeFailure{static_cast<std::size_t>(p - begin), b, length < 0};
      from = p;
      return nullptr;
    }
    w = unicode::encode(w, cp);
    p += length;
  }
  from = p;
  return w;
}

// decode_chinese() on one part of the input, with the tables of its code.
bool decode_part(std::string_view bytes, const Tables& t, std::string& out, DecodeFailure& failure,
                 std::size_t piece_bytes) {
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = begin + bytes.size();
  // Pieces of at most 64 KiB: `out` grows by one piece's room at a time, so
  // that std::string's zero fill lands in cache just before the text
  // overwrites it. Its capacity is reserved once for the most text the input
  // can give (as callers reserve it, so that it is not allocated twice);
  // pieces shrink so that their stores stay inside it, and the last few
  // bytes, with no room left for stores that run ahead, go through a small
  // buffer.
  piece_bytes = std::max<std::size_t>(1, std::min({piece_bytes, bytes.size(), std::size_t{64} << 10}));
  out.reserve(out.size() + utf8_bound(bytes.size()));
  const unsigned char* p = begin;
  while (p < end) {
    const std::size_t base = out.size();
    const std::size_t room = out.capacity() - base;  // at least utf8_bound(end - p)
    const std::size_t fits = room > STORE_SLACK ? (room - STORE_SLACK) / 3 * 2 : 0;
    const std::size_t piece = std::min({piece_bytes, static_cast<std::size_t>(end - p), fits});
    if (piece == 0) {
      char tail[utf8_bound(TAIL_MAX) + STORE_SLACK];
      char* const w = decode_piece(t, begin, p, end, end, tail, failure);
      if (w == nullptr) return false;
      out.append(tail, static_cast<std::size_t>(w - tail));
      break;
    }
    out.resize(base + utf8_bound(piece) + STORE_SLACK);
    char* const w = decode_piece(t, begin, p, p + piece, end, out.data() + base, failure);
    if (w == nullptr) return false;
    out.resize(static_cast<std::size_t>(w - out.data()));
  }
  return true;
}

}  // namespace

bool decode_chinese(std::string_view bytes, ChineseCode code, std::string& out, DecodeFailure& failure,
                    std::size_t piece_bytes) {
  const Tables& t = tables(code);
  // A large input is decoded in parts on two threads at once, each part
  // ending after an LF: no character holds an LF but as its last byte (a
  // trail byte is 0x40 or more, the second and fourth of four are digits),
  // so each part reads as it does within the whole, and the parts' texts,
  // appended in order, are the whole's, the first fault in order the
  // whole's first. Below this size a thread costs more than it saves.
  constexpr std::size_t MIN_PARTS_BYTES = std::size_t{4} << 20;
  if (bytes.size() < MIN_PARTS_BYTES) return decode_part(bytes, t, out, failure, piece_bytes);
  std::vector<std::size_t> ends;  // of the parts
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t lf = bytes.find('\n', start + CHINESE_PART_BYTES - 1);
    start = lf == std::string_view::npos ? bytes.size() : lf + 1;
    ends.push_back(start);
  }
  if (ends.size() == 1) return decode_part(bytes, t, out, failure, piece_bytes);
  // Large pages for the large buffer: its pages are written once, and a
  // fault and a zeroing per 4 KiB cost as much as the decoding itself.
  reserve_large_buffer(out, out.size() + utf8_bound(bytes.size()));
  struct PartText {
    std::string text;  // a part's text; its memory serves the next part, in cache
    bool ok = false;
    DecodeFailure failure;
  };
  bool ok = true;
  std::stop_source failed;  // the parts after the first fault are not decoded
  OrderedWorkPlan plan;
  plan.jobs = 2;
  plan.ahead = 2 * PARTS_AHEAD_PER_THREAD;
  plan.stop = failed.get_token();
  run_ordered<PartText>(
      ends.size(), plan,
      [&](std::size_t i, PartText& part) {
        const std::size_t start = i == 0 ? 0 : ends[i - 1];
        part.text.clear();
        part.ok = decode_part(bytes.substr(start, ends[i] - start), t, part.text, part.failure, piece_bytes);
      },
      [&](std::size_t i, PartText& part) {
        if (!ok) return;
        if (!part.ok) {
          ok = false;
          failure = part.failure;
          failure.offset += i == 0 ? 0 : ends[i - 1];
          failed.request_stop();
          return;
        }
        out += part.text;
      });
  return ok;
}

}  // namespace prevadel::decoding
