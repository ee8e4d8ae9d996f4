/*
 * Supplies the table of awkward files used by the abuse tests and writes it to disk as a real
 * directory tree. The case functions hand out shared constant tables, build_hostile_tree turns
 * them into files and links, and searched_cases gives the list of files to expect back. The value
 * build_hostile_tree returns is meant to be passed on to searched_cases, so that the expectations
 * match what was written.
 */
#include "hostile_tree.h"

#include <unistd.h>

#include <iostream>

#include "abuse_support.h"

namespace fs = std::filesystem;

namespace prevadel_abuse {

namespace {
const std::string BOM = "\xEF\xBB\xBF";
}

const std::string SAMPLE =
    "1\r\n00:00:01,000 --> 00:00:02,500\r\n[music] Hello,  world.\r\n"
    "[...1.7s] 你好，世界！\t\tOK\r\n\r\n";

// Built on the first call from SAMPLE and BOM, so it must not be called while another source
// file's globals are being initialised. Contents given as plain literals end at the first NUL, so
// a case holding one needs an explicit length. An empty decoded string pins an empty result, while
// a null pointer leaves the text unpinned.
const std::vector<FileCase>& file_cases() {
  static const std::vector<FileCase> cases = {
      {"[Group] Ep01 {v2} $HOME.srt", SAMPLE, Outcome::ok, "utf-8-sig"},
      {"$(touch PWNED).txt", SAMPLE, Outcome::ok, "utf-8-sig"},
      {"[exec touch PWNED].txt", SAMPLE, Outcome::ok, "utf-8-sig"},
      {"`touch PWNED`;rm -rf x.vtt", SAMPLE, Outcome::ok, "utf-8-sig"},
      {"semi;amp&pipe|lt<gt>star*q?.txt", SAMPLE, Outcome::ok, "utf-8-sig"},
      {"dq\"sq'bs\\.srt", SAMPLE, Outcome::ok, "utf-8-sig"},
      {"{unbalanced brace.srt", SAMPLE, Outcome::ok, "utf-8-sig"},
      {"-leading dash.txt", SAMPLE, Outcome::ok, "utf-8-sig"},
      {"--help.txt", SAMPLE, Outcome::ok, "utf-8-sig"},
      {"line\nbreak.txt", SAMPLE, Outcome::ok, "utf-8-sig"},
      {"  blanks  and\ttab .txt", SAMPLE, Outcome::ok, "utf-8-sig"},
      {"中文字幕 第一集.srt", SAMPLE, Outcome::ok, "utf-8-sig"},
      {"emoji 😀🎬.vtt", "WEBVTT\n\n00:01.000 --> 00:02.000\n😀 [笑] 好！！！真的？？\n", Outcome::ok,
       "utf-8-sig"},
      // The four encodings; GBK bytes are valid GB 18030 and read as such.
      {"enc utf-8 with bom.txt", BOM + SAMPLE, Outcome::ok, "utf-8-sig"},
      {"enc utf-8 no bom.txt", SAMPLE, Outcome::ok, "utf-8-sig"},
      {"enc gb18030.txt",
       "\x5b\xd2\xf4\xc0\xd6\x5d\x20\xc4\xe3\xba\xc3\xa3\xac\xca\xc0\xbd\xe7\xa3\xa1\x94\x39\xfc\x36"
       "\x0d\x0a\xb5\xda\xb6\xfe\xd0\xd0\xa1\xa3",
       Outcome::ok, "gb18030", "[音乐] 你好，世界！😀\n第二行。"},
      {"enc cp936.srt",
       "\x5b\x2e\x2e\x2e\x31\x2e\x37\x73\x5d\x20\xd7\xd6\xc4\xbb\xce\xc4\xbc\xfe\xa3\xac\xb2\xe2\xca"
       "\xd4\xa1\xa3\x0d\x0a",
       Outcome::ok, "gb18030", "[...1.7s] 字幕文件，测试。\n"},
      // Broken bytes: a cut UTF-8 character whose two bytes happen to be one
      // GB 18030 character reads; a lone lead byte, a cut four-byte GB 18030
      // sequence and a lone 0xFF read in no encoding.
      {"cut utf-8 reads as gb18030.txt", "abc \xE4\xBD", Outcome::ok, "gb18030"},
      {"cut utf-8 at end.txt", "abc\xE4", Outcome::fail},
      {"cut gb18030 four-byte.srt", "ab\x81\x30", Outcome::fail},
      {"lone ff.txt", "ab\xFF" "cd", Outcome::fail},
      {"bom twice.txt", BOM + BOM + "x [y] z", Outcome::ok, "utf-8-sig", "\xEF\xBB\xBFx [y] z"},
      {"cr only.vtt", "a.\rb\r\rc", Outcome::ok, "utf-8-sig", "a.\nb\n\nc"},
      {"zero bytes.txt", "", Outcome::ok, "utf-8-sig", ""},
  };
  return cases;
}

const FileCase& nested_case() {
  static const FileCase c = {"nested in dir.srt", SAMPLE, Outcome::ok, "utf-8-sig"};
  return c;
}

// The bytes are the same readable SAMPLE as elsewhere, so the expected failure comes from the
// permissions alone.
const FileCase& unreadable_case() {
  static const FileCase c = {"no read permission.txt", SAMPLE, Outcome::fail};
  return c;
}

const std::vector<std::string>& broken_links() {
  static const std::vector<std::string> links = {"loop self.txt", "loop a.srt", "dangling.txt"};
  return links;
}

// Needs a directory without these links: create_symlink throws when the name is already taken.
bool build_hostile_tree(const fs::path& dir) {
  fs::create_directories(dir / "dir.txt");
  for (const FileCase& c : file_cases()) write_bytes(dir / c.name, c.bytes);
  write_bytes(dir / "dir.txt" / nested_case().name, nested_case().bytes);
  fs::create_symlink("loop self.txt", dir / "loop self.txt");
  // A link's target need not exist yet and is resolved from the link's own folder, so either loop
  // link can come first.
  fs::create_symlink("loop b.srt", dir / "loop a.srt");
  fs::create_symlink("loop a.srt", dir / "loop b.srt");
  fs::create_symlink("nowhere/missing.txt", dir / "dangling.txt");
  fs::create_symlink("dir.txt", dir / "link to folder");
  if (::geteuid() == 0) {
    std::cout << "[ SKIPPED  ] the file without read permission: running as root, which "
                 "reads every file\n";
    return false;
  }
  write_bytes(dir / unreadable_case().name, unreadable_case().bytes);
  // Permissions go last, since the owner could not open the file for writing afterwards.
  fs::permissions(dir / unreadable_case().name, fs::perms::none);
  return true;
}

std::vector<FileCase> searched_cases(bool with_unreadable) {
  // A copy, so the additions below leave the shared table unchanged.
  std::vector<FileCase> cases = file_cases();
  if (with_unreadable) cases.push_back(unreadable_case());
  cases.push_back(nested_case());
  return cases;
}

}  // namespace prevadel_abuse
