// The log pane: a read-only text box under the file list to which the
// window's actions append one line each.
#pragma once

#include <string_view>

#include "ui/tk_binding.h"

namespace prevadel {

class LogPane {
 public:
  LogPane() = default;
  // Wraps an existing log text box (the window's own, found by name in tests).
  explicit LogPane(tk::Text box) : box_(std::move(box)) {}

  // Builds the "日志" frame with its disabled text box and scroll bar in
  // `tab` at `row`; returns the pane. Throws tk::TclError.
  static LogPane build(const tk::Frame& tab, int row);

  // Appends `msg` with its trailing white space removed and one line break;
  // the box stays disabled for typing. Throws tk::TclError.
  void write(std::string_view msg) const;

 private:
  tk::Text box_;
};

}  // namespace prevadel
