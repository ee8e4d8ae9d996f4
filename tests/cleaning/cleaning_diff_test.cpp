// clean_text against the reference engine: generated texts, every option
// combination and both unknown-label fallbacks, byte-equal results. Every
// test runs at each kernel level of the processor (named after it), so that
// each engine's code for each level is compared.
//
// The default run is short enough for CI. A longer run by hand:
//   PREVADEL_DIFF_SEED=7 PREVADEL_DIFF_COUNT=10000000 ./cleaning_diff_test
//     --gtest_filter='*CleaningDifferential.GeneratedTexts*'
// A failure prints the seed, the text's index, the text and the options.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cleaning/clean_text_reference.h"
#include "cleaning/cleaning.h"
#include "cleaning/cleaning_preview.h"
#include "cleaning/engines/engines.h"
#include "cleaning_option_sets.h"
#include "cpu/kernel.h"
#include "unicode/utf8.h"
#include "unicode/white_space.h"

namespace prevadel {
namespace {

std::string utf8(char32_t c) {
  std::string s;
  unicode::append(s, c);
  return s;
}

using cpu::Kernel;
using testing::all_option_sets;

const char* rule_name(BracketRule rule) {
  switch (rule) {
    case BracketRule::all_spans: return "all_spans";
    case BracketRule::time_marks: return "time_marks";
    case BracketRule::all_brackets: return "all_brackets";
  }
  return "?";
}

std::string describe(const CleaningOptions& o) {
  std::ostringstream s;
  s << "rule " << rule_name(o.rule) << " squeeze " << o.squeeze_blanks << " break " << o.break_lines << " marks "
    << (o.break_marks == BreakMarks::common ? "common" : "sentence_end") << " remove " << o.remove_break_marks
    << " keep_numbers " << o.keep_numbers;
  return s.str();
}

// The text with every byte outside printable ASCII as \xNN, so a failing case
// can be pasted back into a test.
std::string escaped(std::string_view text) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
      out += char(c);
    } else {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Pieces the generator draws from, biased toward what the pipeline looks at.
std::vector<std::string> make_pieces() {
  std::vector<std::string> p = {
      "[", "[", "[", "]", "]", "]", "...", "...", "[...", "[...", "[...1.7s]", "[music]", "[]",
      // the other bracket kinds, and spans of them
      "(", "(", ")", ")", "【", "【", "】", "】", "（", "）", "(laughs)", "【音乐】", "（笑）", "()",
      // digits around the separators of numbers
      "0", "3", "5", "10", "3.5", "1,000", "10:30", "00:00:01,000",
      "\n", "\n", "\n", "\n", " ", " ", " ", " ", " ", "\t", "\t", "\t",
      // the marks of both modes, full-width and ASCII
      "。", "！", "？", "，", "；", "：", ".", "!", "?", ",", ";", ":",
      // look-alikes that are not marks, and characters sharing their lead bytes
      "、", "…", "「", "」", "（", "）", "～", "＂", "．", "·", "　",
      // text
      "a", "b", "Hello", "x", "1", "7s", "你", "好", "世界", "真的", "あ", "😀", "🎵", "𠀀",
      "\u200b", "\ufeff", "\u00e9",
  };
  // every character of the white-space set
  for (char32_t c = 0x09; c <= 0x0D; ++c) p.push_back(utf8(c));
  for (char32_t c = 0x1C; c <= 0x20; ++c) p.push_back(utf8(c));
  for (char32_t c : {0x85, 0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000}) p.push_back(utf8(c));
  for (char32_t c = 0x2000; c <= 0x200A; ++c) p.push_back(utf8(c));
  // neighbours of the set that are not in it
  for (char32_t c : {0x08, 0x0E, 0x1B, 0x21, 0x84, 0x86, 0x9F, 0xA1, 0x167F, 0x1681, 0x200B,
                     0x2027, 0x202A, 0x202E, 0x2030, 0x205E, 0x2060, 0x3001, 0x3002 + 1})
    p.push_back(utf8(c));
  return p;
}

class TextGenerator {
 public:
  explicit TextGenerator(std::uint64_t seed) : rng_(seed), pieces_(make_pieces()) {}

  std::string next() {
    // Mostly short texts; one in eight long enough to cross many 64-byte blocks.
    const std::size_t n = below(8) == 0 ? 40 + below(200) : below(25);
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
      const std::string& piece = pieces_[below(pieces_.size())];
      // runs of the same piece
      const std::size_t repeat = below(5) == 0 ? 2 + below(4) : 1;
      for (std::size_t r = 0; r < repeat; ++r) text += piece;
    }
    return text;
  }

 private:
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }

  std::mt19937_64 rng_;
  std::vector<std::string> pieces_;
};

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return fallback;
  return std::strtoull(value, nullptr, 10);
}

// Compares the engines on `text` under every option set; returns false and
// records a failure on the first difference.
bool engines_agree(const std::string& text, const std::vector<CleaningOptions>& sets,
                   const std::string& where) {
  for (const CleaningOptions& o : sets) {
    const std::string cleaned = clean_text(text, o);
    const std::string reference = clean_text_reference(text, o);
    if (cleaned != reference) {
      ADD_FAILURE() << where << "\n  text       \"" << escaped(text) << "\"\n  " << describe(o)
                    << "\n  reference  \"" << escaped(reference) << "\"\n  clean_text \"" << escaped(cleaned)
                    << "\"";
      return false;
    }
  }
  return true;
}

// Each test at the kernel level of its parameter.
class CleaningDifferential : public ::testing::TestWithParam<Kernel> {
 private:
  cpu::ScopedKernel level_{GetParam()};
};

TEST_P(CleaningDifferential, GeneratedTexts) {
  const std::uint64_t seed = env_number("PREVADEL_DIFF_SEED", 20261215);
  const std::uint64_t count = env_number("PREVADEL_DIFF_COUNT", 4000);
  const std::vector<CleaningOptions> sets = all_option_sets();
  TextGenerator gen(seed);
  int failures = 0;
  for (std::uint64_t i = 0; i < count && failures < 5; ++i) {
    const std::string text = gen.next();
    if (!engines_agree(text, sets, "seed " + std::to_string(seed) + " text #" + std::to_string(i)))
      ++failures;
    if ((i + 1) % 1000000 == 0)  // progress of a long run
      std::cout << "[ diff     ] seed " << seed << ": " << i + 1 << " texts, " << failures
                << " failing" << std::endl;
  }
  std::cout << "[ diff     ] seed " << seed << ": " << count << " texts x " << sets.size()
            << " option sets at " << cpu::kernel_name(cpu::active_kernel()) << ", " << failures << " failing\n";
}

// The rest of the pipeline after the spans and the breaks: LF runs collapsed
// while breaking, then the squeeze when on, then the trim.
std::string finish_pipeline(std::string s, const CleaningOptions& o) {
  auto replace_runs = [](const std::string& in, auto in_run, auto replace) {
    std::string out;
    for (std::size_t i = 0; i < in.size();) {
      if (!in_run(in[i])) {
        out += in[i++];
        continue;
      }
      std::size_t j = i;
      while (j < in.size() && in_run(in[j])) ++j;
      out += replace(in, i, j);
      i = j;
    }
    return out;
  };
  if (o.break_lines)
    s = replace_runs(s, [](char c) { return c == '\n'; },
                     [](const std::string&, std::size_t, std::size_t) { return std::string("\n"); });
  if (o.squeeze_blanks) {
    s = replace_runs(s, [](char c) { return c == ' ' || c == '\t'; },
                     [](const std::string& in, std::size_t i, std::size_t j) {
                       return j - i >= 2 ? std::string(" ") : in.substr(i, 1);
                     });
    s = replace_runs(s, [](char c) { return c == ' '; },
                     [](const std::string& in, std::size_t i, std::size_t j) {
                       return j < in.size() && in[j] == '\n' ? std::string() : in.substr(i, j - i);
                     });
  }
  const std::string_view t = trim_white_space(s);
  return t.empty() ? std::string() : std::string(t) + "\n";
}

// Applies the preview's positions to `text`: the spans deleted, each break
// point replaced by its marks (when kept) and one LF. Returns nothing, after
// recording a failure, when the positions are out of order, overlap, or a
// span is not an opening mark ... closing mark of one kind of the rule.
std::optional<std::string> apply_positions(std::string_view text, const CleaningPreview& p,
                                           const CleaningOptions& o) {
  std::vector<bool> removed(text.size(), false);
  std::size_t last_end = 0;
  for (const ByteRange& r : p.removed) {
    if (r.begin < last_end || r.end <= r.begin || r.end > text.size()) {
      ADD_FAILURE() << "span [" << r.begin << ", " << r.end << ") out of order";
      return std::nullopt;
    }
    const std::string_view span = text.substr(r.begin, r.end - r.begin);
    bool of_a_kind = false;
    for (const BracketPair& pair : bracket_pairs(o.rule))
      of_a_kind = of_a_kind || (span.size() >= pair.open.size() + pair.close.size() && span.starts_with(pair.open) &&
                                span.ends_with(pair.close));
    if (!of_a_kind) {
      ADD_FAILURE() << "span \"" << escaped(span) << "\" is no bracket span of the rule";
      return std::nullopt;
    }
    for (std::size_t i = r.begin; i < r.end; ++i) removed[i] = true;
    last_end = r.end;
  }
  std::string out;
  std::size_t b = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (b < p.breaks.size() && p.breaks[b].begin == i) {
      const BreakPoint& point = p.breaks[b++];
      if (removed[i] || point.marks_end <= i || point.end < point.marks_end || point.end > text.size()) {
        ADD_FAILURE() << "break point at " << i << " is malformed";
        return std::nullopt;
      }
      if (!o.remove_break_marks)
        for (std::size_t k = i; k < point.marks_end; ++k)
          if (!removed[k]) out += text[k];
      out += '\n';
      i = point.end;
      continue;
    }
    if (!removed[i]) out += text[i];
    ++i;
  }
  if (b != p.breaks.size()) {
    ADD_FAILURE() << "break point " << b << " is not where the text is read";
    return std::nullopt;
  }
  return out;
}

// The preview's positions are what the cleaning does: deleting the spans,
// breaking at the break points and applying the rest of the pipeline gives
// clean_text's output, for every option set; with breaking off there are no
// break points.
TEST_P(CleaningDifferential, PreviewPositionsAgreeWithTheCleaning) {
  const std::uint64_t seed = env_number("PREVADEL_DIFF_SEED", 20261215) + 1;
  const std::uint64_t count = env_number("PREVADEL_DIFF_COUNT", 4000) / 4;
  const std::vector<CleaningOptions> sets = all_option_sets();
  TextGenerator gen(seed);
  int failures = 0;
  for (std::uint64_t i = 0; i < count && failures < 5; ++i) {
    const std::string text = gen.next();
    for (const CleaningOptions& o : sets) {
      const CleaningPreview p = preview_cleaning(text, o);
      const std::optional<std::string> applied = apply_positions(text, p, o);
      const std::string want = clean_text(text, o);
      if (!applied || finish_pipeline(*applied, o) != want || (!o.break_lines && !p.breaks.empty())) {
        ADD_FAILURE() << "seed " << seed << " text #" << i << "\n  text   \"" << escaped(text) << "\"\n  "
                      << describe(o) << "\n  clean  \"" << escaped(want) << "\"\n  from positions \""
                      << (applied ? escaped(finish_pipeline(*applied, o)) : "?") << "\"";
        ++failures;
        break;
      }
    }
  }
}

// Every snippet at every offset from 0 to past two 64-byte blocks, after
// ASCII and after CJK filler, so that each run starts, ends and straddles a
// block edge (of 16, 32 and 64 bytes) somewhere; with a short tail, and
// after ASCII also with a tail of a few blocks, which the engine copies whole
// blocks at a time when they hold nothing to change.
TEST_P(CleaningDifferential, RunsAcrossBlockEdges) {
  const std::vector<CleaningOptions> sets = all_option_sets();
  std::vector<std::string> snippets = {" ",       "  ",    " \t",    "\t",     " \n",       "\t\n",
                            "! ",      "!\n ",  "！\u3000", "[a]",    " [a] ",     "[...1s]",
                            "[a\n",    "\n\n",  " \n \n", "。」",   "\u3000 !", "a!b",
                            "[x]!![y]", "1:2,3",  "a\nb",   "]\n",     "[x]\n1", "5:[x]6",
                            "a.b!c",   "\n!\n",  "x \ny",
                            "3.5",     "1,000", "10:30", "3.[x]5", "3[x].5", "3(x).5", "1.(y)",
                            "(a)\n",   "(a\n)", "【b】",   "（c）\n", "a(】)b", "9,【x】0",
                            // multi-byte marks, openers and white space split by an edge
                            "你。好",  "，，",   "好？\n",  "。\u3000a", "a\u00a0\u00a0b", "\u2003 \n",
                            "【", "】", "（", "）", "(x】", "[a]b[c]", "\n\n\n", "a,\tb", "1:[x]:2"};
  // Spans longer than a 64-byte block, alone or between blanks that join
  // across them, and a blank run longer than 8 bytes.
  snippets.push_back("[" + std::string(75, 'a') + "]");
  snippets.push_back(" \t[" + std::string(130, 'b') + "] \n");
  snippets.push_back("!【" + std::string(70, 'c') + "】\u3000。");
  snippets.push_back(std::string(9, ' ') + "\t\n");
  // A line whose "[" finds no "]" running past the next block edge, then a
  // span; a span holding another "[" across an edge.
  snippets.push_back("[" + std::string(100, 'd') + "\n[e] ]");
  snippets.push_back("a[[" + std::string(70, 'f') + "]g]");
  for (const char* filler : {"x", "你"}) {
    for (const std::string& snippet : snippets) {
      for (std::size_t offset = 0; offset < 140; ++offset) {
        for (std::size_t tail : {std::size_t(20), std::size_t(filler[0] == 'x' ? 200 : 0)}) {
          if (tail == 0) continue;
          std::string text;
          while (text.size() < offset) text += filler;
          text += snippet;
          text += "yz";
          while (text.size() < offset + tail) text += filler;
          ASSERT_TRUE(engines_agree(text, sets, "offset " + std::to_string(offset) + " tail " + std::to_string(tail)));
        }
      }
    }
  }
}

// A long text in one piece: the output buffer's growth (kept marks that
// gain a line break each) and long copies between stops.
TEST_P(CleaningDifferential, LongTexts) {
  const std::vector<CleaningOptions> sets = all_option_sets();
  std::string marks_only;
  for (int i = 0; i < 4000; ++i) marks_only += i % 3 ? "!a" : "。b";
  std::string plain_text(20000, 'q');
  plain_text += "  [x]  ! end";
  std::string brackets(20000, '[');
  brackets += "]\n";
  brackets += std::string(3000, '[');  // the reference engine is quadratic on this line
  for (const std::string* text : {&marks_only, &plain_text, &brackets})
    EXPECT_TRUE(engines_agree(*text, sets, "long text"));
}

// Arbitrary bytes, mostly not UTF-8, biased toward the bytes the engines look
// at: neither engine may fail or read past the text (the sanitizer build
// checks the latter), and each still gives an empty result or one that ends
// in one LF, never longer than the input allows.
TEST_P(CleaningDifferential, ArbitraryBytesAreSurvived) {
  const std::vector<CleaningOptions> sets = all_option_sets();
  const unsigned char favourites[] = {'[', ']', '.', '\n', ' ', '\t', '!', ',', ':', 0xC2, 0x85,
                                      0xA0, 0xE1, 0xE2, 0xE3, 0xEF, 0xBC, 0x80, 0x81, 0x8C, 0x9A};
  std::mt19937_64 rng(99);
  for (int i = 0; i < 3000; ++i) {
    std::string text(rng() % 200, '\0');
    for (char& c : text)
      c = static_cast<char>(rng() % 2 ? favourites[rng() % sizeof favourites] : rng() % 256);
    for (const CleaningOptions& o : sets) {
      for (const std::string& r : {clean_text(text, o), clean_text_reference(text, o)}) {
        ASSERT_TRUE(r.empty() || r.back() == '\n') << escaped(text);
      }
      // clean_text writes no more than the input and one LF per kept
      // run of marks.
      ASSERT_LE(clean_text(text, o).size(), text.size() + text.size() / 2 + 1) << escaped(text);
    }
  }
}

// The agreement above covers the masks engine only where it serves: the
// processor and the level decide whether it serves at all (never below
// avx2), but then it serves every option set that neither keeps the marks
// nor keeps numbers whole, with either set of marks (whose look-up tables
// must fit its bit layout). No engine runs code above the level.
TEST_P(CleaningDifferential, MasksEngineServesAllItsOptionSetsOrNone) {
  const Kernel kernel = GetParam();
  std::optional<detail::EngineChoice> served;
  for (const CleaningOptions& o : all_option_sets()) {
    const detail::EngineChoice choice = detail::choose_engine(o, kernel);
    EXPECT_LE(choice.code, kernel) << describe(o);
    if (o.keep_numbers || (o.break_lines && !o.remove_break_marks) || kernel < Kernel::avx2) {
      EXPECT_EQ(choice.engine, detail::Engine::stops) << describe(o);
      continue;
    }
    if (!served) served = choice;
    EXPECT_EQ(choice, *served) << describe(o);
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, CleaningDifferential, ::testing::ValuesIn(cpu::processor_kernels()),
                         [](const ::testing::TestParamInfo<Kernel>& info) {
                           return std::string(cpu::kernel_name(info.param));
                         });

}  // namespace
}  // namespace prevadel
