// Files dropped from the desktop through the platform's own mechanism, where
// no tkdnd is shipped: on Windows the shell's WM_DROPFILES message on the
// main window. Elsewhere tkdnd does this and no native target exists.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/tk_binding.h"

namespace prevadel {

// One drop: the dropped paths as UTF-8, in the order the shell gave them, and
// the drop point in screen coordinates (as `winfo containing` takes them).
struct NativeDrop {
  std::vector<std::string> paths;
  int screen_x = 0;
  int screen_y = 0;
};

// Returns whether this platform has a native drop target (true on Windows).
bool native_drop_available();

// While alive, accepts files dropped anywhere on the Tk toplevel `toplevel`
// and calls `handler` once per drop, on the event loop's thread. Requires
// native_drop_available(). Throws std::runtime_error when the window cannot
// take drops.
class NativeDropTarget {
 public:
  NativeDropTarget(const tk::Widget& toplevel, std::function<void(const NativeDrop&)> handler);
  ~NativeDropTarget();
  NativeDropTarget(const NativeDropTarget&) = delete;
  NativeDropTarget& operator=(const NativeDropTarget&) = delete;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace prevadel
