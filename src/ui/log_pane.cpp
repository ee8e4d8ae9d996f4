/*
 * Builds the log box and appends messages to it. The box stays disabled between writes, so each
 * write enables it just for its own append.
 */
#include "ui/log_pane.h"

#include <string>

#include "unicode/white_space.h"  // trim_white_space

namespace prevadel {

LogPane LogPane::build(const tk::Frame& tab, int row) {
  auto frame = tk::make<tk::Labelframe>(tab, "log", {"-text", "日志", "-padding", tk::pad(10, 8)});
  frame.grid({"-row", row, "-column", 0, "-sticky", "nsew"});
  frame.grid_rowconfigure(0, {"-weight", 1});
  frame.grid_columnconfigure(0, {"-weight", 1});

  auto box = tk::make<tk::Text>(frame, "text", {"-height", 7, "-wrap", "word"});
  box.grid({"-row", 0, "-column", 0, "-sticky", "nsew"});
  box.configure({"-state", "disabled"});
  auto sb = tk::make_vertical_scrollbar(frame, "scroll", box);
  sb.grid({"-row", 0, "-column", 1, "-sticky", "ns"});
  return LogPane(box);
}

void LogPane::write(std::string_view msg) const {
  // Trailing white space goes; leading white space and inner line breaks stay.
  std::string_view trimmed = trim_white_space(msg);
  // The trimmed view points into `msg`, so its offset plus its length is where the kept text ends:
  // "  ab \n" gives 2 + 2 = 4 and keeps "  ab".
  size_t end = trimmed.empty() ? 0 : static_cast<size_t>(trimmed.data() - msg.data()) + trimmed.size();
  std::string line(msg.substr(0, end));
  line += '\n';
  // Tk ignores inserts into a disabled text widget, even from code.
  box_.configure({"-state", "normal"});
  box_.append(line);
  box_.configure({"-state", "disabled"});
}

}  // namespace prevadel
