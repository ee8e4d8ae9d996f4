// A deterministic generated subtitle corpus for the benchmarks: .srt cues
// (cue numbers, time codes) of Chinese and English lines with bracket spans
// and time marks, mixed runs of punctuation, blanks, tabs, ideographic and
// no-break spaces. The same size and seed give the same bytes everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace prevadel_bench {

// splitmix64: tiny, and the same sequence on every platform.
class CorpusRandom {
 public:
  explicit CorpusRandom(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) { return items[below(N)]; }

 private:
  std::uint64_t state_;
};

// Returns `bytes` bytes (cut at a line end, so possibly a few bytes fewer)
// of valid UTF-8 subtitle text.
inline std::string make_subtitle_corpus(std::size_t bytes, std::uint64_t seed = 2026) {
  static const char* const hanzi[] = {
      "你好", "世界", "今天", "天气", "很好", "我们", "一起", "去", "看", "电影", "这个", "问题",
      "非常", "重要", "真的", "吗", "没有", "时间", "了", "他", "说", "什么", "知道", "现在",
      "朋友", "喜欢", "音乐", "晚上", "回家", "工作"};
  static const char* const words[] = {
      "hello", "world", "the",  "weather", "is",    "nice", "today", "we",     "should", "go",
      "to",    "the",   "movie", "what",   "do",    "you",  "think", "about",  "this",   "really",
      "I",     "know",  "right", "now",    "music", "time", "home",  "friend", "OK",     "yeah"};
  static const char* const zh_marks[] = {"，", "，", "，", "。", "。", "！", "？", "；", "：",
                                         "、", "…", "！！", "？！", "……", "。」"};
  static const char* const en_marks[] = {",", ",", ",", ".", ".", "!", "?", ";", ":",
                                         "...", "?!", "!!", " -", "\""};
  static const char* const spans[] = {"[music]", "[laughs]", "[applause]", "[...1.7s]",
                                      "[...0.5s]", "[...12.25s]", "[inaudible]", "[音乐]",
                                      "[笑声]"};
  static const char* const gaps[] = {" ", " ", " ", "  ", "\t", "\u3000", "\u00a0", " \t"};

  CorpusRandom rng(seed);
  std::string out;
  out.reserve(bytes + 256);
  unsigned cue = 1;
  unsigned ms = 0;
  char stamp[64];
  auto time_code = [&](unsigned t) {
    std::snprintf(stamp, sizeof stamp, "%02u:%02u:%02u,%03u", t / 3600000 % 100, t / 60000 % 60,
                  t / 1000 % 60, t % 1000);
    return std::string(stamp);
  };
  while (out.size() < bytes) {
    const unsigned start = ms += 500 + static_cast<unsigned>(rng.below(4000));
    const unsigned stop = ms += 800 + static_cast<unsigned>(rng.below(3000));
    std::string block = std::to_string(cue++) + "\n" + time_code(start) + " --> " + time_code(stop) + "\n";
    const std::size_t lines = 1 + rng.below(2);
    for (std::size_t l = 0; l < lines; ++l) {
      const bool chinese = rng.below(2) == 0;
      if (rng.below(6) == 0) block += rng.pick(spans), block += rng.below(2) ? " " : "";
      const std::size_t phrases = 1 + rng.below(3);
      for (std::size_t p = 0; p < phrases; ++p) {
        const std::size_t n = 2 + rng.below(5);
        for (std::size_t w = 0; w < n; ++w) {
          if (chinese) {
            block += rng.pick(hanzi);
          } else {
            if (w) block += rng.below(12) ? " " : rng.pick(gaps);
            block += rng.pick(words);
          }
        }
        if (rng.below(10) == 0) block += " ", block += rng.pick(spans);
        block += chinese ? rng.pick(zh_marks) : rng.pick(en_marks);
        if (p + 1 < phrases) block += chinese ? (rng.below(8) ? "" : rng.pick(gaps)) : " ";
      }
      if (rng.below(10) == 0) block += rng.pick(gaps);
      block += "\n";
    }
    block += "\n";
    out += block;
  }
  // Cut after the last whole line within the size.
  if (out.size() > bytes) {
    const std::size_t cut = out.rfind('\n', bytes - 1);
    out.resize(cut == std::string::npos ? 0 : cut + 1);
  }
  return out;
}

}  // namespace prevadel_bench
