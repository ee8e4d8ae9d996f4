// The companion over a hostile subtitle pack (hostile_pack.h) named as a
// folder: what is listed, what is written where, what it says; nothing outside
// the pack changes and nothing blocks (the run is time-bounded).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "abuse_support.h"
#include "hostile_pack.h"
#include "cleaning/cleaning.h"
#include "files/display_text.h"
#include "files/text_decoding.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;
using namespace prevadel_abuse;

EntryInfo a_file() {
  EntryInfo info;
  info.kind = 'f';
  return info;
}

TEST(HostilePackCompanion, FolderRunStaysInThePackAndSaysWhatItPassedOver) {
  ScratchDir scratch;
  const fs::path root = prevadel::real_path(scratch.path());
  HostilePack pack(root);
  const auto outside_before = pack.outside();
  auto top_before = pack.top_level();

  // No -o: the outputs go to the first listed file's folder, which a link
  // out of the pack can no longer choose.
  const ChildResult r = run_child({PREVADEL_CLEAN_EXE, pack.pack().string()}, root, std::chrono::seconds{30});
  ASSERT_EQ(r.signal, 0) << "the run was ended (blocked?)\n" << r.out << r.err;
  EXPECT_EQ(r.exit_status, 1) << "one file failed";

  int ok = 0;
  for (const PackFile& f : pack.listed()) {
    SCOPED_TRACE(prevadel::display_text(f.name));
    const std::string name = prevadel::display_text(f.name);
    if (f.ok) {
      ++ok;
      EXPECT_NE(r.out.find("[OK] " + name + " (read:utf-8-sig) -> " + prevadel::display_text(f.output_name) +
                           " (write:utf-8)\n"),
                std::string::npos)
          << r.out;
      const fs::path out = pack.pack() / f.output_name;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out)));
      EXPECT_EQ(read_bytes(out), prevadel::clean_text(prevadel::decode_text_smart(read_bytes(pack.pack() / f.name)).text,
                                                      prevadel::CleaningOptions{}));
      top_before[f.output_name] = a_file();
    } else {
      EXPECT_NE(r.out.find("[FAIL] " + name + " -> 不是普通文件\n"), std::string::npos) << r.out;
    }
  }
  // Exactly one line per listed file and one summary: no name forged a line.
  EXPECT_EQ(count_lines_starting_with(r.out, "[OK] "), ok) << r.out;
  EXPECT_EQ(count_lines_starting_with(r.out, "[FAIL] "), 1) << r.out;
  EXPECT_EQ(count_lines_starting_with(r.out, "[完成]"), 1) << r.out;
  EXPECT_NE(r.out.find("[完成] 成功 " + std::to_string(ok) + " 个，失败 1 个。输出目录：" + pack.pack().string() + "\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "an escape sequence reached the terminal";
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos);

  // Each link out of the pack, and each entry the system failed on, noted.
  for (const std::string& link : pack.outside_links()) {
    EXPECT_NE(r.err.find("skipped link '" + (pack.pack() / link).string() + "': it leads outside the folder searched\n"),
              std::string::npos)
        << r.err;
  }
  EXPECT_NE(r.err.find("skipped '" + (pack.pack() / "long.txt").string() + "': File name too long\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("skipped '" + (pack.pack() / "deep").string() + "/"), std::string::npos) << r.err;
  for (const char* never : {"d.txt", "z.txt", "environ", "id_ed25519", "bashrc"}) {
    EXPECT_EQ(r.out.find(never), std::string::npos) << never << " reached the run\n" << r.out;
  }

  // Outside the pack nothing changed; in it only the outputs are new, the
  // planted link at ep05's output name is now that output, the pipe is left.
  EXPECT_EQ(diff_listings(outside_before, pack.outside()), "");
  top_before["ep05_clean.srt"] = a_file();
  EXPECT_EQ(diff_listings(top_before, pack.top_level()), "");
}

}  // namespace
