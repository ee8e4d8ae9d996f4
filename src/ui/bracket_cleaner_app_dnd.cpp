// Drag and drop: the file list, the input box and the export directory entry
// accept files dropped from the desktop (tkdnd, or Windows' own drop target).
#include <cstdio>
#include <iterator>
#include <optional>
#include <vector>

#include "files/file_batch.h"
#include "files/path_list.h"
#include "platform/platform.h"
#include "ui/bracket_cleaner_app.h"

namespace fs = std::filesystem;

namespace prevadel {

namespace {

// tkdnd hands over the dropped paths as a Tcl list, built element by element,
// so Tcl's own list reading gives back each path exactly, braces, blanks and
// backslashes in names included, where the brace-group reading of
// normalize_paths would break a name such as "第01集 {v2}.srt" apart. A
// payload that is not a well-formed list goes to normalize_paths whole.
std::vector<fs::path> dropped_paths(tk::Interp& interp, const DropEvent& event) {
  if (!event.data) return {};
  std::vector<tk::Obj> words;
  try {
    words = interp.list_elements(tk::Obj(*event.data));
  } catch (const tk::TclError&) {
    return normalize_paths(*event.data);
  }
  std::vector<std::string> texts;
  texts.reserve(words.size());
  for (const tk::Obj& w : words) texts.push_back(w.str());
  return resolve_drop_words(texts);
}

}  // namespace

void BracketCleanerApp::enable_dnd() {
  using Handler = void (BracketCleanerApp::*)(const DropEvent&);
  struct Target {
    const tk::Widget& widget;
    Handler handler;
  };
  const Target targets[] = {
      {tree, &BracketCleanerApp::on_drop_files},
      {txt_in, &BracketCleanerApp::on_drop_to_text_input},
      {ent_text_out, &BracketCleanerApp::on_drop_text_output_dir},
  };
  tk::Interp& interp = root.interp();
  if (native_drop_available()) {
    // One target on the whole window; the drop point picks the widget, as
    // tkdnd picks the registered widget under the pointer.
    std::vector<Target> by_point(std::begin(targets), std::end(targets));
    try {
      native_drop_ = std::make_unique<NativeDropTarget>(root, [this, by_point](const NativeDrop& drop) {
        const std::string under = root.interp().call({"winfo", "containing", drop.screen_x, drop.screen_y}).str();
        for (const Target& t : by_point) {
          const std::string& path = t.widget.path();
          if (under != path && !under.starts_with(path + ".")) continue;
          // The payload tkdnd would give: the paths as one Tcl list.
          std::vector<tk::Obj> words(drop.paths.begin(), drop.paths.end());
          (this->*t.handler)(DropEvent{tk::Obj::list(words).str()});
          return;
        }
      });
    } catch (const std::exception& e) {
      std::fprintf(stderr, "prevadel: drops on the window are off: %s\n", e.what());
    }
    return;
  }
  // The file names of a drop from another program pass through tkdnd's
  // unquoting of the text/uri-list: ours replaces it.
  try {
    commands_.push_back(interp.function([](tk::Words w) { return w.empty() ? std::string() : unquote_uri(w[0]); }));
    interp.call({"rename", "::tkdnd::urn_unquote", ""});
    interp.call({"rename", commands_.back().script(), "::tkdnd::urn_unquote"});
  } catch (const tk::TclError& e) {
    std::fprintf(stderr, "prevadel: dropped names beyond ASCII may arrive garbled: %s\n", e.what());
  }
  // tkdnd 2.6 names the toplevel's child under the pointer as the target of
  // a drag's position, not the widget under it, so a drop target nested
  // deeper (all three are) refused every drag from another program. Its
  // handler gets the widget Tk finds under the point instead.
  try {
    const std::string original = "::tkdnd::xdnd::prevadel_handle_position";
    commands_.push_back(interp.function([&interp, original](tk::Words w) {
      std::vector<tk::Obj> argv{tk::Obj(original)};
      for (const std::string& word : w) argv.emplace_back(word);
      if (w.size() >= 3) {
        const std::string under = interp.call({"winfo", "containing", "-displayof", w[0], w[1], w[2]}).str();
        if (!under.empty()) argv[1] = tk::Obj(under);
      }
      return interp.call(argv).str();
    }));
    interp.call({"rename", "::tkdnd::xdnd::_HandleXdndPosition", original});
    interp.call({"rename", commands_.back().script(), "::tkdnd::xdnd::_HandleXdndPosition"});
  } catch (const tk::TclError& e) {
    std::fprintf(stderr, "prevadel: drags from other programs may be refused: %s\n", e.what());
  }
  // Register and bind, widget by widget, under one guard: the first failure
  // ends registration, reported on stderr, and what was done before it stays.
  const Target* current = nullptr;
  try {
    for (const Target& t : targets) {
      current = &t;
      interp.call({"tkdnd::drop_target", "register", t.widget, "DND_Files"});
      // tkdnd replaces %D in this fixed script with the payload as one list
      // element, so the payload reaches the handler as one word, never as code.
      // The result is the action done, which tkdnd reports to the source in
      // XdndFinished: the files were read, never moved ("copy").
      commands_.push_back(interp.function([this, handler = t.handler](tk::Words words) {
        DropEvent event;
        if (!words.empty()) event.data = words[0];
        (this->*handler)(event);
        return std::string("copy");
      }));
      interp.call({"bind", t.widget, "<<Drop>>", commands_.back().script({"%D"})});
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "prevadel: drops on %s and the widgets after it are off: %s\n",
                 current ? current->widget.path().c_str() : "?", e.what());
  }
}

void BracketCleanerApp::open_paths(const std::vector<std::string>& words) {
  if (words.empty()) return;
  std::vector<fs::path> paths;
  for (const std::string& word : words) {
    if (std::optional<fs::path> p = resolve_drop_word(word)) paths.push_back(std::move(*p));
  }
  list_add_paths(paths);
}

void BracketCleanerApp::on_drop_files(const DropEvent& event) {
  if (batch_running()) return;  // the list stays as it is during a run
  list_add_paths(dropped_paths(root.interp(), event));
}

void BracketCleanerApp::on_drop_to_text_input(const DropEvent& event) {
  for (const fs::path& p : dropped_paths(root.interp(), event)) {
    // A failure to examine a path (other than its absence) ends the handler.
    if (!fs::is_regular_file(fs::status(p)) || !has_supported_extension(p)) continue;
    // The first qualifying file only, whether its import succeeds or not.
    import_text_file(p);
    return;
  }
}

void BracketCleanerApp::on_drop_text_output_dir(const DropEvent& event) {
  for (const fs::path& p : dropped_paths(root.interp(), event)) {
    const fs::file_status st = fs::status(p);
    if (fs::is_directory(st)) {
      set_text_output_dir(p);
      return;
    }
    if (fs::is_regular_file(st)) {
      set_text_output_dir(p.parent_path());
      return;
    }
    // Missing, or neither a folder nor a regular file: passed over.
  }
}

}  // namespace prevadel
