// Files dropped from the desktop onto the window's drop targets, through
// tkdnd where it is loaded, or through the platform's own drop target
// (native_drop.h: Windows' shell) where the platform has one.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "ui/command_set.h"
#include "ui/native_drop.h"
#include "ui/tk_binding.h"

namespace prevadel {

// A widget that takes drops, and what it does with them: `take` gets the
// dropped paths that could be resolved (absolute, links resolved as
// resolve_drop_word does), in the order they came; perhaps none.
struct DropTarget {
  tk::Widget widget;
  std::function<void(const std::vector<std::filesystem::path>&)> take;
};

class DropTargets {
 public:
  // Makes `targets` take drops on `root`'s window. Requires drops to work
  // there: tkdnd loaded, or native_drop_available(). A failure is reported
  // on stderr, never in a dialog; the targets registered before it stay.
  DropTargets(const tk::Widget& root, std::vector<DropTarget> targets);
  ~DropTargets();
  DropTargets(const DropTargets&) = delete;
  DropTargets& operator=(const DropTargets&) = delete;

 private:
  // One native target on the whole window; the drop point picks the widget.
  void register_native(const tk::Widget& root);
  // tkdnd's registration of each target, after mending two of its faults.
  void register_tkdnd(tk::Interp& interp);

  std::vector<DropTarget> targets_;
  CommandSet commands_;
  std::unique_ptr<NativeDropTarget> native_;
};

}  // namespace prevadel
