// The window-free parts of a batch run: names, the folder search, the path
// index and cleaning one file.
#include "files/file_batch.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <string>
#include <vector>

#include "support/child.h"
#include "support/line_ends.h"
#include "support/scratch.h"
#include "platform/platform.h"
#include "cleaning/cleaning.h"
#include "files/text_decoding.h"

namespace prevadel {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

// ---------------------------------------------------------------------------
// Extensions, stems and output names

struct NameCase {
  // UTF-8 text, turned into a path by path_from_utf8 before any check, so rows with Chinese or
  // emoji names do not depend on the platform's narrow encoding.
  const char* path;
  // Keeps its dot and its letter case; empty when the name has no extension.
  const char* extension;
  // Stem and extension joined give back the last component unchanged: "." and ".txt" for "..txt".
  const char* stem;
  // True for .txt, .srt and .vtt in any letter case. The match is on the whole extension, so ".txt
  // " with a trailing space fails.
  bool supported;
  // The stem, then "_clean", then the extension as it was spelled. Unsupported names get one too,
  // as the naming does not check support.
  const char* output;
};

const NameCase NAME_CASES[] = {
    {"x.txt", ".txt", "x", true, "x_clean.txt"},
    {"Ep01.SRT", ".SRT", "Ep01", true, "Ep01_clean.SRT"},
    {"movie.en.srt", ".srt", "movie.en", true, "movie.en_clean.srt"},
    {"talk.VtT", ".VtT", "talk", true, "talk_clean.VtT"},
    // A leading dot starts no extension, a trailing dot ends none.
    {".txt", "", ".txt", false, ".txt_clean"},
    {"..txt", ".txt", ".", true, "._clean.txt"},
    {"notes.", "", "notes.", false, "notes._clean"},
    {"x.txt.", "", "x.txt.", false, "x.txt._clean"},
    {"README", "", "README", false, "README_clean"},
    {"a.text", ".text", "a", false, "a_clean.text"},
    {"archive.txt.gz", ".gz", "archive.txt", false, "archive.txt_clean.gz"},
    {"x.txt ", ".txt ", "x", false, "x_clean.txt "},
    // Only the last component counts.
    {"dir.srt/file", "", "file", false, "file_clean"},
    {"/abs/dir.d/x.vtt", ".vtt", "x", true, "x_clean.vtt"},
    {"-[Sub] 第01集 {v2} $HOME.SRT", ".SRT", "-[Sub] 第01集 {v2} $HOME", true,
     "-[Sub] 第01集 {v2} $HOME_clean.SRT"},
    {"字幕😀.Vtt", ".Vtt", "字幕😀", true, "字幕😀_clean.Vtt"},
    {"名字.字幕", ".字幕", "名字", false, "名字_clean.字幕"},
};

TEST(FileNames, ExtensionStemSupportAndOutputName) {
  for (const NameCase& c : NAME_CASES) {
    SCOPED_TRACE(c.path);
    const fs::path path = path_from_utf8(c.path);
    EXPECT_EQ(path_extension(path), c.extension);
    EXPECT_EQ(path_stem(path), c.stem);
    EXPECT_EQ(has_supported_extension(path), c.supported);
    EXPECT_EQ(path_to_utf8(output_file_name(path)), c.output);
    // The name must come without a folder, since the output may go elsewhere than beside its
    // source: /abs/dir.d/x.vtt gives just x_clean.vtt.
    EXPECT_FALSE(output_file_name(path).has_parent_path());
  }
}

// A transcript of a subtitle file is text: `<stem>_clean.txt`; everything
// else keeps its suffix.
TEST(FileNames, OutputNameUnderASubtitleMode) {
  // The rows cover both conditions of the change to .txt: the mode is text_only and the extension
  // is a subtitle one. So notes.TXT keeps its capitals, and .srt, which is all stem, gets no
  // suffix.
  const struct {
    const char* path;
    SubtitleMode mode;
    const char* output;
  } rows[] = {
      {"ep1.srt", SubtitleMode::text_only, "ep1_clean.txt"},
      {"movie.en.srt", SubtitleMode::text_only, "movie.en_clean.txt"},
      {"talk.VtT", SubtitleMode::text_only, "talk_clean.txt"},
      {"notes.TXT", SubtitleMode::text_only, "notes_clean.TXT"},
      {".srt", SubtitleMode::text_only, ".srt_clean"},
      {"dir.srt/file", SubtitleMode::text_only, "file_clean"},
      {"ep1.srt", SubtitleMode::keep_structure, "ep1_clean.srt"},
      {"ep1.SRT", SubtitleMode::plain, "ep1_clean.SRT"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(path_to_utf8(output_file_name(path_from_utf8(row.path), row.mode)), row.output);
  }
}

// ---------------------------------------------------------------------------
// Folder search

class FolderSearch : public ::testing::Test {
 protected:
  // Tests name nested files without making their folders first, so this relies on write_bytes
  // creating the missing parents.
  void file(const std::string& rel) { write_bytes(dir_ / rel, "x"); }
  void folder(const std::string& rel) { fs::create_directories(dir_ / rel); }
  // The target is stored as given and resolved from the link's own folder, so "../../real.txt" in
  // sub/deep reaches the top. It need not exist, which permits dangling links and loops.
  void link(const std::string& rel, const std::string& target) {
    fs::create_directories((dir_ / rel).parent_path());
    fs::create_symlink(target, dir_ / rel);
  }

  // The visited paths, relative to the scratch folder, in visiting order.
  std::vector<std::string> search(const std::string& rel, std::string_view ext) const {
    std::vector<std::string> found;
    // An empty `rel` searches the scratch folder itself.
    const fs::path root = rel.empty() ? dir_.path() : dir_ / rel;
    // lexically_relative compares the text of the paths without resolving links, so a file found
    // through folder_link is still reported under folder_link. generic_string gives forward
    // slashes on every platform.
    search_folder(root, ext, [&](const fs::path& p) { found.push_back(p.lexically_relative(dir_.path()).generic_string()); });
    return found;
  }

  // For tests that check which files are found but not their order, since a directory listing has
  // no fixed order. Takes a copy, so the caller's list stays as it was.
  static std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }

  TempDir dir_;
};

// Trees with one matching file per folder and at most one subfolder per
// folder: the expected order does not depend on the listing order.
TEST_F(FolderSearch, OwnFilesBeforeSubfoldersDepthFirst) {
  // The listing may give sub before or after the files: z.txt comes first.
  file("f/sub/y.txt");
  file("f/x.srt");
  file("f/z.txt");
  file("chain/a.txt");
  file("chain/d1/d2/c.txt");
  file("chain/d1/b.txt");
  file("chain/d1/d2/d3/e.srt");
  file("chain/top.srt");
  // A folder without entries must give an empty result, not an error.
  folder("chain/d1/d2/d3/empty");

  struct Case {
    std::string root;
    std::string ext;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"f", ".txt", {"f/z.txt", "f/sub/y.txt"}},
      {"f", ".srt", {"f/x.srt"}},
      {"f", ".vtt", {}},
      {"chain", ".txt", {"chain/a.txt", "chain/d1/b.txt", "chain/d1/d2/c.txt"}},
      {"chain", ".srt", {"chain/top.srt", "chain/d1/d2/d3/e.srt"}},
      {"chain/d1/d2/d3/empty", ".txt", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root + " " + c.ext);
    EXPECT_EQ(search(c.root, c.ext), c.expected);
  }
}

// A wide tree against the order that directory_iterator lists: files in
// listing order (not sorted), then each subfolder completely, in listing order.
TEST_F(FolderSearch, FollowsTheListingOrderWithoutSorting) {
  // Scatters the numbers so that creation order differs from name order: f0, f62, f27 and so on.
  // As 97 is prime and there are only 40 steps, no name repeats and no file overwrites another.
  for (int i = 0; i < 40; ++i) file("f" + std::to_string(i * 7919 % 97) + ".txt");
  for (int d = 0; d < 6; ++d) {
    // Gives s0, s4, s8, s1, s5, s9: six different folders, not made in name order.
    const std::string sub = "s" + std::to_string(d * 37 % 11);
    for (int i = 0; i < 8; ++i) file(sub + "/g" + std::to_string(i * 13 % 17) + ".txt");
    // A second level shows that a subfolder is finished, with its own subfolders, before the next
    // sibling starts.
    file(sub + "/inner/h.txt");
    file(sub + "/other.srt");
  }

  std::vector<std::string> expected;
  // A std::function rather than a plain lambda, because the body calls itself by name through the
  // reference capture.
  std::function<void(const fs::path&)> reference = [&](const fs::path& folder) {
    std::vector<fs::path> subfolders;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
      if (e.is_directory()) {
        // Held back until the loop ends, so that the folder's own files come first even where the
        // listing mixes the two.
        subfolders.push_back(e.path());
      } else if (e.path().extension() == ".txt") {
        expected.push_back(e.path().lexically_relative(dir_.path()).generic_string());
      }
    }
    for (const fs::path& sub : subfolders) reference(sub);
  };
  reference(dir_.path());

  // Nothing changes the tree between the two walks, so both can expect the same listing order.
  const std::vector<std::string> found = search("", ".txt");
  EXPECT_EQ(found, expected);
  // 40 files at the top and, in each of 6 subfolders, 8 g files and inner/h.txt: 94. The fixed
  // count catches an omission that both walks share.
  EXPECT_EQ(found.size(), 40u + 6u * 9u);
}

TEST_F(FolderSearch, MatchesNameEndingsExactlyOutsideWindows) {
  file("a.txt");
  file("B.TXT");
  // Matches here although has_supported_extension refuses it: the search compares the end of the
  // name, and does not ask for a stem.
  file(".txt");
  file("c.txt.bak");
  file("d.Txt");
  file("e.txtx");
  // Ends in the letters txt but has no dot, so it must not match.
  file("ftxt");
  file("g.txt/h.txt");  // a folder named like a file is searched, not visited
#ifndef _WIN32
  // A FIFO with a matching name.
  ASSERT_EQ(::mkfifo((dir_ / "pipe.txt").c_str(), 0600), 0);  // not a regular file: reading it would block
#endif

  // Listed in byte order to agree with sorted(): the dot comes before capitals, and capitals
  // before small letters.
  std::vector<std::string> expected = {".txt", "a.txt", "g.txt/h.txt"};
  if (FILE_NAMES_IGNORE_CASE) expected = {".txt", "B.TXT", "a.txt", "d.Txt", "g.txt/h.txt"};
  EXPECT_EQ(sorted(search("", ".txt")), expected);
}

TEST_F(FolderSearch, LinksToFilesCountLinksToFoldersAreNotFollowed) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links: the C++ library cannot make them on Windows, where they also need a privilege";
#else
  file("real.txt");
  file("sub/target.txt");
  link("file_link.txt", "real.txt");
  // sub is reached under its real name only, so target.txt must appear once and not again below
  // folder_link.
  link("folder_link", "sub");
  link("folder_link.txt", "sub");     // a link to a folder is no file
  link("dangling.txt", "missing.txt");
  // These two point at each other and never resolve. The search must pass over them, like the
  // dangling link, without throwing.
  link("loop1.txt", "loop2.txt");
  link("loop2.txt", "loop1.txt");
  link("sub/up", "..");               // a loop of folders, never entered
  link("sub/deep/back.txt", "../../real.txt");

  EXPECT_EQ(sorted(search("", ".txt")),
            sorted({"file_link.txt", "real.txt", "sub/deep/back.txt", "sub/target.txt"}));
  // The folder given may itself be a link; its files keep the link's path.
  EXPECT_EQ(sorted(search("folder_link", ".txt")), sorted({"folder_link/deep/back.txt", "folder_link/target.txt"}));
#endif
}

// A root that is missing or is not a folder is an error for the caller to see; an empty result
// would look like a folder without matches.
TEST_F(FolderSearch, FailuresOtherThanPermissionThrow) {
  file("plain.txt");
  EXPECT_THROW(search("missing", ".txt"), fs::filesystem_error);
  EXPECT_THROW(search("plain.txt", ".txt"), fs::filesystem_error);
}

// Each folder holds a match, so whichever is listed first, a search that went on after the
// exception would make a second call.
TEST_F(FolderSearch, VisitorExceptionEndsTheSearch) {
  file("a/x.txt");
  file("b/x.txt");
  int calls = 0;
  EXPECT_THROW(search_folder(dir_.path(), ".txt",
                             [&](const fs::path&) {
                               ++calls;
                               throw std::runtime_error("stop");
                             }),
               std::runtime_error);
  EXPECT_EQ(calls, 1);
}

TEST_F(FolderSearch, UnreadableFolderIsPassedOverWithEverythingBelow) {
#ifdef _WIN32
  GTEST_SKIP() << "no owner read bit on Windows: permissions() sets only the read-only attribute";
#else
  // Root ignores the mode bits, so the locked folder would be read and b.txt and c.txt found.
  if (::geteuid() == 0) GTEST_SKIP() << "running as root: every folder may be read";
  file("a.txt");
  file("locked/b.txt");
  file("locked/deeper/c.txt");
  file("open/d.txt");
  // Done after the files below are written, as no permission is left to create or enter anything
  // there.
  fs::permissions(dir_ / "locked", fs::perms::none);
  std::vector<std::string> found;
  // An EXPECT rather than an ASSERT: the test must go on to the next line and restore the
  // permissions even if the search throws.
  EXPECT_NO_THROW(found = search("", ".txt"));
  // Restored before the results are checked, so that the scratch folder can be removed however the
  // check ends.
  fs::permissions(dir_ / "locked", fs::perms::owner_all);
  EXPECT_EQ(sorted(found), sorted({"a.txt", "open/d.txt"}));
#endif
}

// ---------------------------------------------------------------------------
// Path index

TEST(PathIndexTest, InsertContainsEraseUnderPathEquality) {
  PathIndex index;
  const fs::path a = "/data/Ep01.srt";
  const fs::path a_upper = "/data/EP01.SRT";
  const fs::path b = "/data/字幕 {v2}.srt";

  EXPECT_TRUE(index.insert(a));
  // False reports that the path was already listed; the entry is not doubled.
  EXPECT_FALSE(index.insert(a));
  EXPECT_TRUE(index.insert(b));
  // Paths differing only in letter case are one entry exactly where the
  // platform's path equality says so.
  EXPECT_EQ(index.insert(a_upper), !paths_equal(a, a_upper));
  // Holds on every platform: the capitals are either an entry of their own or equal to `a`.
  EXPECT_TRUE(index.contains(a_upper));
  EXPECT_EQ(index.size(), paths_equal(a, a_upper) ? 2u : 3u);

  // Where case is ignored this removes the one entry that both spellings share; elsewhere the
  // capitals stay listed. Either way `b` must survive.
  index.erase(a);
  EXPECT_FALSE(index.contains(a));
  EXPECT_TRUE(index.contains(b));
  EXPECT_TRUE(index.insert(a));
  // Erasing a path that is not listed must do no harm.
  index.erase("/not/listed.txt");
  index.clear();
  EXPECT_EQ(index.size(), 0u);
  EXPECT_FALSE(index.contains(b));
}

// ---------------------------------------------------------------------------
// Cleaning one file

struct CleanCase {
  const char* name;
  std::string bytes;
  // The name encoding_name gives; null marks input that nothing decodes, for which clean_file must
  // throw.
  const char* encoding;
  const char* output_name;
};

TEST(CleanFile, WritesThePipelinesResultBesideOrElsewhere) {
  const CleanCase cases[] = {
      {"bom.txt", "\xEF\xBB\xBF[music] Hello, world.\r\nSecond [...1.7s] line!\r\n", "utf-8-sig", "bom_clean.txt"},
      {"gb.SRT", "1\r\n00:00:01,000 --> 00:00:02,500\r\n\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7\xA1\xA3\r\n",
       "gb18030", "gb_clean.SRT"},
      {"empty.vtt", "", "utf-8-sig", "empty_clean.vtt"},
      {"only spans.txt", "[a] [b]\n", "utf-8-sig", "only spans_clean.txt"},
      {".txt", "x. y", "utf-8-sig", ".txt_clean"},
  };
  // A second set of options, far from the defaults, shows that clean_file passes on what it is
  // given.
  CleaningOptions marks_end;
  marks_end.rule = BracketRule::time_marks;
  marks_end.break_marks = BreakMarks::sentence_end;
  marks_end.remove_break_marks = false;

  for (const CleaningOptions& options : {CleaningOptions{}, marks_end}) {
    // A new folder for each set of options, so no output of the first round can pass for one of
    // the second.
    TempDir dir;
    for (const CleanCase& c : cases) {
      SCOPED_TRACE(c.name);
      const fs::path source = dir / "in" / c.name;
      write_bytes(source, c.bytes);
      // clean_file does not create its output folder; a missing one is a failure.
      fs::create_directories(dir / "out");
      const CleanFileResult result = clean_file(source, dir / "out", options);
      EXPECT_EQ(encoding_name(result.encoding), c.encoding);
      EXPECT_EQ(result.output, dir / "out" / c.output_name);
      // Built from the in-memory decoder and cleaner, so this test checks the file handling around
      // them and not the cleaning rules themselves.
      const std::string expected = clean_text(decode_text_smart(c.bytes).text, options);
      EXPECT_EQ(read_bytes(result.output), testing::native_line_ends(expected));
    }
  }
}

// A file large enough to be read a piece at a time is written as it is
// cleaned: one that proves not to be UTF-8 late is written again from its
// start in the next encoding, one nothing decodes leaves the old output and
// no temporary file.
TEST(CleanFile, LargeFilesGiveThePipelinesResultWhateverTheyProveToBe) {
  std::string utf8, ascii;
  // Grows both texts block by block until utf8 reaches 5 MiB. ascii lacks the 18 bytes of Chinese
  // in each block, so it ends somewhat shorter.
  for (int i = 0; utf8.size() < (std::size_t{5} << 20); ++i) {
    utf8 += std::to_string(i) + "\r\n00:00:01,000 --> 00:00:02,500\r\n[music] 你好，世界。Hello,  there!\r\n\r\n";
    ascii += std::to_string(i) + "\r\n00:00:01,000 --> 00:00:02,500\r\n[music] Hello,  there!\r\n\r\n";
  }
  const CleanCase cases[] = {
      {"utf8.txt", utf8, "utf-8-sig", "utf8_clean.txt"},
      // ASCII is GB 18030 too: only the last line tells.
      {"late gb18030.txt", ascii + "\xC4\xE3\xBA\xC3\r\n", "gb18030", "late gb18030_clean.txt"},
      {"undecodable.txt", utf8 + "\x80\xFF", nullptr, "undecodable_clean.txt"},
  };
  TempDir dir;
  fs::create_directories(dir / "out");
  for (const CleanCase& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(dir / c.name, c.bytes);
    // Every case starts with an output in place: a success must replace it, a failure must leave
    // it.
    write_bytes(dir / "out" / c.output_name, "earlier output");
    if (c.encoding == nullptr) {
      EXPECT_THROW(clean_file(dir / c.name, dir / "out", CleaningOptions{}, 2), TextFileError);
      EXPECT_EQ(read_bytes(dir / "out" / c.output_name), "earlier output");
      continue;
    }
    const CleanFileResult result = clean_file(dir / c.name, dir / "out", CleaningOptions{}, 2);
    EXPECT_EQ(encoding_name(result.encoding), c.encoding);
    const std::string expected = clean_text(decode_text_smart(c.bytes).text, CleaningOptions{});
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text.
    EXPECT_TRUE(read_bytes(result.output) == testing::native_line_ends(expected));
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir / "out")) names.push_back(path_to_utf8(entry.path().filename()));
  std::sort(names.begin(), names.end());
  // The exact list of names shows up a leftover temporary file whatever it is called.
  EXPECT_EQ(names, (std::vector<std::string>{"late gb18030_clean.txt", "undecodable_clean.txt", "utf8_clean.txt"}));
}

TEST(CleanFile, ReplacesAnExistingOutputWhole) {
  TempDir dir;
  write_bytes(dir / "x.txt", "short");
  // Much longer than the new result, so writing over it without cutting it off would leave a tail
  // of o's.
  write_bytes(dir / "x_clean.txt", std::string(10000, 'o'));
  clean_file(dir / "x.txt", dir.path(), CleaningOptions{});
  // The source has no line end; cleaning adds the final one.
  EXPECT_EQ(read_bytes(dir / "x_clean.txt"), testing::native_line_ends("short\n"));
}

TEST(CleanFile, FailuresThrowTextFileErrorAndLeaveOutputsAlone) {
  TempDir dir;
  write_bytes(dir / "good.txt", "text");
  // The literal is split because a hex escape takes every hex digit that follows, and b is one.
  write_bytes(dir / "bad.txt", "a\xFF" "b");
  // A folder holding the very name the output needs, so the finished text cannot be put in place.
  // This also creates out for the other cases.
  fs::create_directories(dir / "out" / "taken_clean.txt");
  write_bytes(dir / "taken.txt", "text");
  write_bytes(dir / "out" / "bad_clean.txt", "earlier output");

  struct Case {
    const char* what;
    fs::path source;
    fs::path output_dir;
  };
  const Case cases[] = {
      {"missing source", dir / "missing.txt", dir / "out"},
      {"source is a folder", dir / "out", dir / "out"},
      {"undecodable source", dir / "bad.txt", dir / "out"},
      {"missing output folder", dir / "good.txt", dir / "nowhere"},
      {"output name taken by a folder", dir / "taken.txt", dir / "out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(clean_file(c.source, c.output_dir, CleaningOptions{}), TextFileError);
  }
  EXPECT_FALSE(fs::exists(dir / "out" / "missing_clean.txt"));
  // The failure must not have created the folder it lacked.
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  EXPECT_TRUE(fs::is_directory(dir / "out" / "taken_clean.txt"));
  // The earlier output survives because a source that fails to decode never gets as far as
  // replacing it.
  EXPECT_EQ(read_bytes(dir / "out" / "bad_clean.txt"), "earlier output");
}

}  // namespace
}  // namespace prevadel
