// The manual page of prevadel-clean against the companion's own --help: the
// page's OPTIONS list every option of the help, with every value a choice
// offers, and no option the help does not have.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/child.h"
#include "support/line_ends.h"
#include "support/scratch.h"

namespace prevadel {
namespace {

// An option word as --help writes it: its name ("--rule", "-o") and the words
// of a choice value ("all", "marks", "brackets"; none for "DIR" or "N").
struct HelpOption {
  std::string name;
  std::vector<std::string> choices;
};

// The options of the help's "Options:" block: each line that begins with
// "  -" starts with its option words ("-o DIR, --output-dir=DIR"), a
// placeholder in capitals after an option that takes one, then the text.
std::vector<HelpOption> help_options(const std::string& help) {
  std::vector<HelpOption> options;
  const std::size_t block = help.find("\nOptions:\n");
  if (block == std::string::npos) return options;
  for (const std::string& line : testing::lines_of(help.substr(block + 1))) {
    if (line.rfind("  -", 0) != 0) continue;
    std::size_t at = 0;
    while (true) {
      while (at < line.size() && line[at] == ' ') ++at;
      std::size_t end = line.find(' ', at);
      if (end == std::string::npos) end = line.size();
      std::string word = line.substr(at, end - at);
      at = end;
      if (!word.empty() && word.back() == ',') word.pop_back();
      if (word.empty()) break;
      if (word.front() != '-') {
        if (word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos) continue;
        break;
      }
      HelpOption option;
      const std::size_t equals = word.find('=');
      option.name = word.substr(0, equals);
      if (equals != std::string::npos) {
        const std::string value = word.substr(equals + 1);
        if (value.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos) {
          for (std::size_t from = 0; from <= value.size();) {
            std::size_t bar = value.find('|', from);
            if (bar == std::string::npos) bar = value.size();
            option.choices.push_back(value.substr(from, bar - from));
            from = bar + 1;
          }
        }
      }
      options.push_back(option);
    }
  }
  return options;
}

// The tags of the page's OPTIONS section (the line after each .TP) as they
// read when rendered: "\-" a hyphen, font changes, quotes and the macro name
// gone.
std::vector<std::string> man_option_tags(const std::string& page) {
  std::vector<std::string> tags;
  bool in_options = false;
  bool tag_next = false;
  for (std::string line : testing::lines_of(page)) {
    if (line.rfind(".SH", 0) == 0) {
      in_options = line == ".SH OPTIONS";
      continue;
    }
    if (!in_options) continue;
    if (line == ".TP") {
      tag_next = true;
      continue;
    }
    if (!tag_next) continue;
    tag_next = false;
    line = std::regex_replace(line, std::regex(R"(^\.[A-Z]+ ?)"), "");
    line = std::regex_replace(line, std::regex(R"(\\f[BIRP])"), "");
    line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
    line = std::regex_replace(line, std::regex("\""), "");
    tags.push_back(line);
  }
  return tags;
}

// Whether `text` holds `word` standing alone (not inside a longer option or
// word: "--break" is not in "--no-break").
bool has_word(const std::string& text, const std::string& word) {
  const std::string escaped = std::regex_replace(word, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
  return std::regex_search(text, std::regex("(^|[^A-Za-z-])" + escaped + "([^A-Za-z-]|$)"));
}

TEST(CompanionManPage, ListsEveryOptionOfHelpAndNoOther) {
  const testing::ChildResult help = testing::run_child(PREVADEL_CLEAN_PATH, {"--help"});
  ASSERT_EQ(help.exit_status, 0) << help.err;
  const std::vector<HelpOption> options = help_options(testing::from_native_line_ends(help.out));
  const std::vector<std::string> tags = man_option_tags(testing::read_bytes(std::filesystem::path(PREVADEL_CLEAN_MAN_PAGE)));
  // Both sides were read: the help has its options (with the rule's
  // choices), the page its entries.
  std::set<std::string> help_names;
  for (const HelpOption& option : options) help_names.insert(option.name);
  ASSERT_TRUE(help_names.count("--help") && help_names.count("--rule")) << help.out;
  ASSERT_FALSE(tags.empty());

  for (const HelpOption& option : options) {
    SCOPED_TRACE(option.name);
    bool found = false;
    for (const std::string& tag : tags) {
      if (!has_word(tag, option.name)) continue;
      found = true;
      for (const std::string& choice : option.choices) EXPECT_TRUE(has_word(tag, choice)) << tag << " lacks " << choice;
    }
    EXPECT_TRUE(found) << "no OPTIONS entry of the manual page names " << option.name;
  }
  const std::regex option_word(R"((^|[ ,])(--?[a-z][a-z-]*|--)(?=[ =,]|$))");
  for (const std::string& tag : tags) {
    for (std::sregex_iterator it(tag.begin(), tag.end(), option_word), end; it != end; ++it) {
      EXPECT_TRUE(help_names.count((*it)[2])) << "the manual page's " << (*it)[2] << " is not in --help";
    }
  }
}

}  // namespace
}  // namespace prevadel
