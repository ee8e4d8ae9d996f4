// The UTF-8 block kernels against a byte-by-byte reference, at every kernel
// level of the processor (each test named after it; the lowest levels have no
// block kernel and test the portable code): faults, cut-off characters and
// line ends at every place in and around a block, and random bytes and random
// text with faults.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "files/text_decoding.h"
#include "cpu/kernel.h"
#include "files/utf8_blocks.h"
#include "support/file_fixtures.h"
#include "unicode/utf8.h"

namespace prevadel::decoding {
namespace {

using cpu::Kernel;
using testing::hex_bytes;

// What reading `bytes` as UTF-8 gives: the text with CR LF and lone CR as LF,
// or the first ill-formed sequence.
struct Outcome {
  bool ok = true;
  std::string text;
  std::size_t offset = 0;
  unsigned char byte = 0;
  bool at_end = false;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  if (o.ok) return os << "ok, " << o.text.size() << " bytes";
  return os << "fault at " << o.offset << " byte " << int{o.byte} << (o.at_end ? " at end" : "");
}

Outcome reference(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  for (const unsigned char* q = p; q < end;) {
    const int length = unicode::sequence_length(q, end);
    if (length <= 0) return Outcome{false, "", static_cast<std::size_t>(q - p), *q, length < 0};
    q += length;
  }
  Outcome o;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r') {
      o.text += bytes[i];
      continue;
    }
    o.text += '\n';
    if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
  }
  return o;
}

// Reads `bytes` through all three entry points and checks they agree: the
// check alone, the appending decoder, and (on valid text) the in-place
// translation, with and without a skipped prefix.
Outcome decode_all_ways(std::string_view bytes) {
  Outcome checked;
  DecodeFailure failure;
  bool has_cr = false;
  checked.ok = validate_utf8(bytes.data(), bytes.size(), failure, &has_cr);
  if (!checked.ok) checked = Outcome{false, "", failure.offset, failure.byte, failure.at_end};

  Outcome appended;
  std::string out = "<";
  DecodeFailure append_failure;
  appended.ok = append_utf8_translated(bytes, out, append_failure);
  if (appended.ok) {
    EXPECT_EQ(out.substr(0, 1), "<");
    appended.text = out.substr(1);
  } else {
    appended = Outcome{false, "", append_failure.offset, append_failure.byte, append_failure.at_end};
  }
  if (!checked.ok) {
    EXPECT_EQ(checked, appended) << "check and append disagree";
    return appended;
  }
  EXPECT_TRUE(appended.ok) << "check and append disagree";
  EXPECT_EQ(has_cr, bytes.find('\r') != std::string_view::npos);
  std::string in_place(bytes);
  in_place.resize(translate_line_ends_in_place(in_place.data(), in_place.size(), 0));
  EXPECT_EQ(in_place, appended.text) << "in place";
  std::string prefixed = "\xEF\xBB\xBF" + std::string(bytes);
  prefixed.resize(translate_line_ends_in_place(prefixed.data(), prefixed.size(), 3));
  EXPECT_EQ(prefixed, appended.text) << "in place after a prefix";
  return appended;
}

// Each test at the kernel level of its parameter.
class Utf8Kernels : public ::testing::TestWithParam<Kernel> {
 private:
  cpu::ScopedKernel level_{GetParam()};
};

// A fault, a cut-off character or a line end at each place from 0 to past
// 128 (the first blocks of each kernel and the boundaries between them), in
// ASCII and in Chinese text, with text after it and at the very end.
TEST_P(Utf8Kernels, EveryPlaceInAndAcrossBlocks) {
  struct Form {
    const char* name;
    std::string bytes;
  };
  const std::vector<Form> forms = {
      {"lone continuation", "\x80"},
      {"overlong two-byte", "\xC0\x80"},
      {"C1 lead", "\xC1\xBF"},
      {"overlong three-byte", "\xE0\x80\x80"},
      {"overlong four-byte", "\xF0\x80\x80\x80"},
      {"surrogate", "\xED\xA0\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80"},
      {"F5 lead", "\xF5\x80\x80\x80"},
      {"FF", "\xFF"},
      {"cut-off three-byte", "\xE4\xB8"},
      {"cut-off four-byte", "\xF0\x9F\x98"},
      {"lead then lead", "\xE4\xE4\xB8\xAD"},
      {"extra continuation", "\xC3\xA9\x80"},
      {"extra continuation after three", "\xE4\xB8\xAD\x80"},
      {"four-byte then continuation", "\xF0\x9F\x98\x80\x80"},
      {"highest four-byte", "\xF4\x8F\xBF\xBF"},
      {"lowest four-byte", "\xF0\x90\x80\x80"},
      {"ED below the surrogates", "\xED\x9F\xBF"},
      {"CR LF", "\r\n"},
      {"lone CR", "\r"},
      {"LF CR", "\n\r"},
      {"CR CR LF", "\r\r\n"},
  };
  // Line ends as filler too: every block then has bytes to drop (CR LF) or
  // only CRs to turn (lone CR), in every 8-byte group and across blocks.
  const std::string fillers[] = {"a", "\xE4\xB8\xAD" /* 中 */, "\xC3\xA9", "\xF0\x9F\x98\x80", "\r\n", "\r"};
  for (const Form& form : forms) {
    for (const std::string& filler : fillers) {
      for (std::size_t place = 0; place <= 140; ++place) {
        // Filler up to the place (whole characters, then ASCII to reach it
        // exactly), the form, then filler again or nothing.
        std::string head;
        while (head.size() + filler.size() <= place) head += filler;
        head.append(place - head.size(), 'b');
        for (bool at_end : {false, true}) {
          std::string bytes = head + form.bytes;
          if (!at_end) {
            while (bytes.size() < place + 150) bytes += filler;
          }
          const Outcome got = decode_all_ways(bytes);
          ASSERT_EQ(got, reference(bytes)) << form.name << " at " << place << (at_end ? " (last)" : "") << ": "
                                           << hex_bytes(bytes);
        }
      }
    }
  }
}

// Random strings of bytes that matter and random text with a few faults
// sprinkled in, against the reference.
TEST_P(Utf8Kernels, MatchTheReferenceOnRandomInput) {
  const unsigned char alphabet[] = {'a', ' ', '\r', '\n', 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                                    0xC2, 0xDF, 0xE0, 0xE4, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0xB8, 0xAD};
  const char32_t sample[] = {'x', '\r', '\n', 0xE9, 0x7FF, 0x800, 0x4E2D, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF, 0x10000,
                             0x1F600, 0x10FFFF};
  std::mt19937 rng(2026);
  for (int round = 0; round < 4000; ++round) {
    std::string bytes;
    const std::size_t length = rng() % 300;
    if (round % 2 == 0) {
      for (std::size_t i = 0; i < length; ++i) bytes += static_cast<char>(alphabet[rng() % sizeof alphabet]);
    } else {
      char buffer[4];
      while (bytes.size() < length) {
        const char32_t cp = rng() % 3 ? sample[rng() % std::size(sample)] : 0x20 + rng() % 0x60;
        bytes.append(buffer, unicode::encode(buffer, cp));
      }
      for (int faults = static_cast<int>(rng() % 3); faults > 0 && !bytes.empty(); --faults) {
        bytes[rng() % bytes.size()] = static_cast<char>(rng());
      }
      if (rng() % 4 == 0 && !bytes.empty()) bytes.pop_back();  // maybe cut a character off
    }
    const Outcome got = decode_all_ways(bytes);
    ASSERT_EQ(got, reference(bytes)) << "round " << round << ": " << hex_bytes(bytes);
  }
}

// On valid text a kernel passes every whole block: a kernel that stopped
// early would go unnoticed above, the portable code finishing its work. Below
// ssse3 no kernel may run at all (it would use instructions such processors
// lack): nothing passes.
TEST_P(Utf8Kernels, PassEveryWholeBlockOfValidText) {
  const bool has_kernel = GetParam() >= Kernel::ssse3;
  std::string text;
  for (int i = 0; text.size() < 5000; ++i) {
    text += i % 3 ? "\xE4\xB8\xAD\xE6\x96\x87\xEF\xBC\x8C" : "plain words\r\n";
    if (i % 7 == 0) text += "\xF0\x9F\x98\x80\xC3\xA9\xED\x9F\xBF";
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t size : {text.size(), text.size() - 1, text.size() - 2, text.size() - 3}) {
    bool cr_seen = false;
    const std::size_t validated = blocks::validate(bytes, 0, size, cr_seen);
    EXPECT_EQ(cr_seen, has_kernel);
    std::string out(size, '\0');
    std::size_t written = 0;
    bool after_cr = false;
    const std::size_t translated = blocks::validate_translating(bytes, 0, size, out.data(), written, after_cr);
    if (has_kernel) {
      EXPECT_GT(validated + 64, size);
      EXPECT_GT(translated + 64, size);
    } else {
      EXPECT_EQ(validated, 0u);
      EXPECT_EQ(translated, 0u);
      EXPECT_EQ(written, 0u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, Utf8Kernels, ::testing::ValuesIn(cpu::processor_kernels()),
                         [](const ::testing::TestParamInfo<Kernel>& info) {
                           return std::string(cpu::kernel_name(info.param));
                         });

}  // namespace
}  // namespace prevadel::decoding
