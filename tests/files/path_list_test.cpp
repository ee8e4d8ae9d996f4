// Drop payloads: splitting into words and turning words into absolute paths.
#include "files/path_list.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include "support/file_fixtures.h"
#include "platform/platform.h"

namespace prevadel {
namespace {

namespace fs = std::filesystem;

// The tests here run tables of payloads and expected results through the drop code, from raw text
// to paths. Payload text is first split into words, escaped URI names are decoded on their own,
// and words are then resolved against a temporary tree that is also the current directory and
// holds HOME. Expected lists are compared whole, so the order of words and repeated words count
// too.
struct SplitCase {
  std::string payload;
  std::vector<std::string> words;
};

// Either brace ends the word before it, but with different effects: "}" keeps what was gathered,
// while "{" discards it, so "C:/ab{cd}" yields only "cd". Braces do not nest: in "{C:/a {b} c}"
// the inner "{" drops "C:/a ", "b" is closed, and "c" is an ordinary word. White space inside
// braces is kept, as "{ }" shows, but an unclosed group loses its trailing blanks.
TEST(SplitDropPayload, BracesAndWhiteSpaceMakeWords) {
  const std::vector<SplitCase> cases = {
      {"{C:/a b/c.txt} {D:/x.txt}", {"C:/a b/c.txt", "D:/x.txt"}},
      {"C:/x.txt D:/y.srt", {"C:/x.txt", "D:/y.srt"}},
      {"C:/x.txt\t\nD:/y.srt", {"C:/x.txt", "D:/y.srt"}},
      {"C:/x.txt}D:/y.srt", {"C:/x.txt", "D:/y.srt"}},
      {"}C:/x.txt", {"C:/x.txt"}},
      {"C:/a b.txt", {"C:/a", "b.txt"}},
      {"C:/ab{cd}", {"cd"}},
      {"C:/dir/{a b}.txt", {"a b", ".txt"}},
      {"{C:/a b/c.txt", {"C:/a b/c.txt"}},
      {"{C:/a b/c.txt   ", {"C:/a b/c.txt"}},
      {"{C:/a {b} c}", {"b", "c"}},
      {"{C:/x{1}.txt}", {"1", ".txt"}},
      {"{C:/a}{D:/b}", {"C:/a", "D:/b"}},
      {"{}", {}},
      {"{ }", {" "}},
      {"C:/视频\u3000字幕.srt", {"C:/视频", "字幕.srt"}},
      {"{C:/视频\u3000字幕.srt}", {"C:/视频\u3000字幕.srt"}},
      // Around the table: trimming, no escape character, other white space.
      {"", {}},
      {" \t\u3000\u00A0\n", {}},
      {"\u3000{a b}\u2028", {"a b"}},
      {"C:\\a\\{b}", {"b"}},
      {"a\\ b", {"a\\", "b"}},
      {"a\u200Bb", {"a\u200Bb"}},  // a zero-width space is not white space
      {"/home/u/[Group] Ep01 $HOME.srt", {"/home/u/[Group]", "Ep01", "$HOME.srt"}},
      {"{/home/u/[Group] Ep01 {v2} $HOME.srt}", {"v2", "$HOME.srt"}},
  };
  for (const SplitCase& c : cases) {
    // Printed in escaped form, so that tabs, line ends and an empty payload can be told apart in
    // the log.
    SCOPED_TRACE(::testing::PrintToString(c.payload));
    EXPECT_EQ(split_drop_payload(c.payload), c.words);
  }
}

TEST(SplitDropPayload, EveryWhiteSpaceCharacterSeparates) {
  // Many of these take several bytes in UTF-8 (U+3000 is E3 80 80), so the splitter must match
  // whole characters, not single bytes.
  const std::vector<std::string> spaces = {
      "\t", "\n", "\v", "\f", "\r", "\x1C", "\x1D", "\x1E", "\x1F", " ", "\u0085", "\u00A0", "\u1680",
      "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009",
      "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};
  for (const std::string& space : spaces) {
    SCOPED_TRACE(::testing::PrintToString(space));
    EXPECT_EQ(split_drop_payload("a" + space + "b"), (std::vector<std::string>{"a", "b"}));
    // The same character is dropped around the braces and kept between them.
    EXPECT_EQ(split_drop_payload(space + "{a" + space + "b}" + space), (std::vector<std::string>{"a" + space + "b"}));
  }
}

struct UnquoteCase {
  std::string uri;
  std::string text;
};

// The names of a text/uri-list: escaped bytes read together as UTF-8.
TEST(UnquoteUri, EscapedBytesAreReadAsUtf8) {
  // The "%00x" row gives its length, 2, because a string built from the bare literal would end at
  // the NUL.
  const std::vector<UnquoteCase> cases = {
      {"/home/u/a%20b.srt", "/home/u/a b.srt"},
      {"%E7%AC%AC01%E9%9B%86.srt", "第01集.srt"},
      {"%e7%ac%ac", "第"},                    // either case of hexadecimal
      {"%F0%9F%98%80", "😀"},                 // beyond the BMP: one character, not four
      {"第01集 {v2} $HOME.srt", "第01集 {v2} $HOME.srt"},  // nothing escaped
      {"%2541", "%41"},                       // decoded once
      {"100%", "100%"},
      {"%4", "%4"},
      {"a%4g%zz%", "a%4g%zz%"},
      {"%41%42", "AB"},
      {"%00x", std::string("\0x", 2)},
      // Bytes that make no character: U+FFFD each.
      {"%FF.srt", "�.srt"},
      {"%E7%AC", "��"},            // cut off
      {"%E7%ACx", "��x"},
      {"%C0%80", "��"},            // overlong
      {"%ED%A0%80", "���"},   // a surrogate
      {"%E7%AC%AC第", "第第"},               // escaped and raw characters together
      {"", ""},
  };
  for (const UnquoteCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.uri));
    EXPECT_EQ(unquote_uri(c.uri), c.text);
  }
}

#ifndef _WIN32
// Words become paths by POSIX rules (a leading "/", "~user", links); drops
// on Windows arrive as paths from the native drop target.

using testing::libc_realpath;
using testing::ScopedCwd;
using testing::ScopedEnv;
using testing::TempDir;

// A tree with links, a loop and a home directory, the current directory in it.
class NormalizePathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root() / "a" / "b");
    fs::create_directories(root() / "home");
    testing::write_bytes(root() / "a" / "b" / "f.txt", "x");
    // A relative target is read from the link's own directory, so "l" leads to a/b under the root.
    fs::create_directory_symlink("a/b", root() / "l");
    fs::create_directory_symlink(root() / "a", root() / "abs");
    // Neither "nowhere" nor "x" exists; the link must still resolve to the path it names.
    fs::create_symlink("nowhere/x", root() / "dangling");
    fs::create_symlink("loop2", root() / "loop1");
    fs::create_symlink("loop1", root() / "loop2");
    fs::create_symlink("self", root() / "self");
  }
  const fs::path& root() const { return dir_.path(); }
  // An empty rest stands for the root itself: joining "" would add a trailing slash, and the path
  // would compare unequal.
  std::vector<fs::path> under_root(std::initializer_list<const char*> rests) const {
    std::vector<fs::path> paths;
    for (const char* rest : rests) paths.push_back(std::string(rest).empty() ? root() : root() / rest);
    return paths;
  }

  // Must stay the first member: the two below are initialised from its path, and are destroyed
  // before it.
  TempDir dir_;
  ScopedCwd cwd_{dir_.path()};
  ScopedEnv home_{"HOME", (dir_.path() / "home").string()};
};

// A word that cannot be resolved has no entry in `paths`; the words around it keep their order.
struct NormalizeCase {
  std::string payload;
  std::vector<fs::path> paths;
};

// Files need not exist: there is no f.txt directly under the root, yet "f.txt" resolves. Links are
// followed before "..", so "l/../x.srt" goes to a/b, up to a, and ends as a/x.srt. A "~" counts
// only at the start of a word.
TEST_F(NormalizePathsTest, ResolvesWordsToAbsolutePaths) {
  const fs::path home = root() / "home";
  const std::vector<NormalizeCase> cases = {
      {"f.txt", under_root({"f.txt"})},
      {"a/b/f.txt", under_root({"a/b/f.txt"})},
      {"./a/./b/../b/f.txt", under_root({"a/b/f.txt"})},
      {"a/b/", under_root({"a/b"})},
      {root().string() + "/a/b/f.txt", under_root({"a/b/f.txt"})},
      {"l/f.txt", under_root({"a/b/f.txt"})},
      {"abs/b", under_root({"a/b"})},
      {"l/../x.srt", under_root({"a/x.srt"})},  // ".." after the link it follows
      {"no/such/../file.txt", under_root({"no/file.txt"})},
      {"f.txt/../g.txt", under_root({"g.txt"})},
      {"dangling", under_root({"nowhere/x"})},
      {"loop1 f.txt self/x g.txt", under_root({"f.txt", "g.txt"})},
      {"f.txt f.txt", under_root({"f.txt", "f.txt"})},
      {"{x y.txt} x\u3000y.txt", under_root({"x y.txt", "x", "y.txt"})},
      {"{C:/a b/c.txt} {D:/x.txt}", under_root({"C:/a b/c.txt", "D:/x.txt"})},
      {"{ }", under_root({" "})},
      {"~", {home}},
      {"~/notes.txt", {home / "notes.txt"}},
      {"~/../a/b", under_root({"a/b"})},
      {"~no-such-user-here/x.txt f.txt", under_root({"f.txt"})},
      {"a/~/x", under_root({"a/~/x"})},
      {"/../..", {fs::path("/")}},
      {"", {}},
      {" \u3000\t", {}},
  };
  for (const NormalizeCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.payload));
    EXPECT_EQ(normalize_paths(c.payload), c.paths);
  }
  EXPECT_TRUE(normalize_paths(std::nullopt).empty());
}

// The words of a drop that came as a list: each word whole, whatever it holds.
TEST_F(NormalizePathsTest, ListedWordsResolveOneByOne) {
  // Seven words give four paths: the empty word, the loop and the unknown user drop out. Spaces
  // and braces stay part of the name, since nothing is split here.
  EXPECT_EQ(resolve_drop_words({"x y.txt", "", "{v2} $HOME.srt", "loop1", "l/f.txt", "~no-such-user-here/x", "~"}),
            (std::vector<fs::path>{root() / "x y.txt", root() / "{v2} $HOME.srt", root() / "a/b/f.txt",
                                   root() / "home"}));
  EXPECT_TRUE(resolve_drop_words({}).empty());
  // An empty word is skipped, not taken for the current directory.
  EXPECT_TRUE(resolve_drop_words({"", ""}).empty());
}

TEST_F(NormalizePathsTest, TildeFindsHomeDirectories) {
  const passwd* self = ::getpwuid(::getuid());
  ASSERT_NE(self, nullptr);
  // Links are resolved here because normalize_paths resolves them too. Both fields are copied
  // before the calls below, since a later password lookup may overwrite the record.
  const fs::path own_home = libc_realpath(self->pw_dir);
  const std::string name = self->pw_name;
  // HOME still points into the temporary tree here, so this passes only if a named user is looked
  // up in the password database.
  EXPECT_EQ(normalize_paths("~" + name + "/x.txt"), std::vector<fs::path>{own_home / "x.txt"});
  {
    // Without HOME the password database gives the current user's home.
    ScopedEnv no_home("HOME", std::nullopt);
    EXPECT_EQ(normalize_paths("~/x.txt"), std::vector<fs::path>{own_home / "x.txt"});
  }
  {
    // An empty HOME counts as unset.
    ScopedEnv empty_home("HOME", "");
    EXPECT_EQ(normalize_paths("~"), std::vector<fs::path>{own_home});
  }
}

// Only the relative word needs the current directory, so it alone is dropped; the absolute one
// still resolves.
TEST_F(NormalizePathsTest, WordsFailWhenTheCurrentDirectoryIsGone) {
  fs::create_directory(root() / "gone");
  ScopedCwd inside(root() / "gone");
  fs::remove(root() / "gone");
  EXPECT_EQ(normalize_paths("x.txt " + (root() / "a").string()), under_root({"a"}));
}

// normalize_paths leaves a looping word out silently; real_path itself throws, and the error code
// names the cause.
TEST_F(NormalizePathsTest, RealPathReportsALoop) {
  try {
    real_path(root() / "loop1" / "x");
    ADD_FAILURE() << "no failure";
  } catch (const fs::filesystem_error& error) {
    EXPECT_EQ(error.code(), std::errc::too_many_symbolic_link_levels);
  }
}

#endif  // !_WIN32

}  // namespace
}  // namespace prevadel
