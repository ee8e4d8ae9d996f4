#include "ui/drop_targets.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "files/path_list.h"

namespace fs = std::filesystem;

namespace prevadel {

namespace {

// tkdnd hands over the dropped paths as a Tcl list, built element by element,
// so Tcl's own list reading gives back each path exactly, braces, blanks and
// backslashes in names included, where the brace-group reading of
// normalize_paths would break a name such as "第01集 {v2}.srt" apart. A
// payload that is not a well-formed list goes to normalize_paths whole.
std::vector<fs::path> dropped_paths(tk::Interp& interp, const std::string& payload) {
  std::vector<tk::Obj> words;
  try {
    words = interp.list_elements(tk::Obj(payload));
  } catch (const tk::TclError&) {
    return normalize_paths(payload);
  }
  std::vector<std::string> texts;
  texts.reserve(words.size());
  for (const tk::Obj& w : words) texts.push_back(w.str());
  return resolve_drop_words(texts);
}

}  // namespace

DropTargets::DropTargets(const tk::Widget& root, std::vector<DropTarget> targets)
    : targets_(std::move(targets)), commands_(root.interp()) {
  if (native_drop_available()) {
    register_native(root);
  } else {
    register_tkdnd(root.interp());
  }
}

DropTargets::~DropTargets() = default;

void DropTargets::register_native(const tk::Widget& root) {
  try {
    native_ = std::make_unique<NativeDropTarget>(root, [this, root](const NativeDrop& drop) {
      // The widget under the point, as tkdnd picks the registered widget
      // under the pointer.
      const std::string under = root.interp().call({"winfo", "containing", drop.screen_x, drop.screen_y}).str();
      for (const DropTarget& t : targets_) {
        const std::string& path = t.widget.path();
        if (under != path && !under.starts_with(path + ".")) continue;
        t.take(resolve_drop_words(drop.paths));
        return;
      }
    });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "prevadel: drops on the window are off: %s\n", e.what());
  }
}

void DropTargets::register_tkdnd(tk::Interp& interp) {
  // The file names of a drop from another program pass through tkdnd's
  // unquoting of the text/uri-list: ours replaces it.
  try {
    const tk::Obj unquote =
        commands_.add_function([](tk::Words w) { return w.empty() ? std::string() : unquote_uri(w[0]); });
    interp.call({"rename", "::tkdnd::urn_unquote", ""});
    interp.call({"rename", unquote, "::tkdnd::urn_unquote"});
  } catch (const tk::TclError& e) {
    std::fprintf(stderr, "prevadel: dropped names beyond ASCII may arrive garbled: %s\n", e.what());
  }
  // tkdnd 2.6 names the toplevel's child under the pointer as the target of
  // a drag's position, not the widget under it, so a drop target nested
  // deeper (all three are) refused every drag from another program. Its
  // handler gets the widget Tk finds under the point instead.
  try {
    const std::string original = "::tkdnd::xdnd::prevadel_handle_position";
    const tk::Obj position = commands_.add_function([&interp, original](tk::Words w) {
      std::vector<tk::Obj> argv{tk::Obj(original)};
      for (const std::string& word : w) argv.emplace_back(word);
      if (w.size() >= 3) {
        const std::string under = interp.call({"winfo", "containing", "-displayof", w[0], w[1], w[2]}).str();
        if (!under.empty()) argv[1] = tk::Obj(under);
      }
      return interp.call(argv).str();
    });
    interp.call({"rename", "::tkdnd::xdnd::_HandleXdndPosition", original});
    interp.call({"rename", position, "::tkdnd::xdnd::_HandleXdndPosition"});
  } catch (const tk::TclError& e) {
    std::fprintf(stderr, "prevadel: drags from other programs may be refused: %s\n", e.what());
  }
  // Register and bind, widget by widget, under one guard: the first failure
  // ends registration, reported on stderr, and what was done before it stays.
  const DropTarget* current = nullptr;
  try {
    for (const DropTarget& t : targets_) {
      current = &t;
      interp.call({"tkdnd::drop_target", "register", t.widget, "DND_Files"});
      // tkdnd replaces %D in this fixed script with the payload as one list
      // element, so the payload reaches the handler as one word, never as code.
      // The result is the action done, which tkdnd reports to the source in
      // XdndFinished: the files were read, never moved ("copy").
      const tk::Obj on_drop = commands_.add_function(
          [&interp, &t](tk::Words words) {
            t.take(words.empty() ? std::vector<fs::path>() : dropped_paths(interp, words[0]));
            return std::string("copy");
          },
          {"%D"});
      interp.call({"bind", t.widget, "<<Drop>>", on_drop});
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "prevadel: drops on %s and the widgets after it are off: %s\n",
                 current ? current->widget.path().c_str() : "?", e.what());
  }
}

}  // namespace prevadel
