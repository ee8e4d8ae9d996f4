#include "ui/dialogs.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace prevadel {

tk::Obj TkDialogs::filetypes(const std::vector<FileFilter>& filters) const {
  // Tk wants {name {pattern pattern ...}} per filter; the patterns text is
  // split on blanks here, never parsed as a Tcl list.
  std::vector<tk::Obj> types;
  for (const FileFilter& f : filters) {
    std::vector<tk::Obj> patterns;
    size_t pos = 0;
    while (pos < f.patterns.size()) {
      size_t end = f.patterns.find(' ', pos);
      if (end == std::string::npos) end = f.patterns.size();
      if (end > pos) patterns.emplace_back(std::string_view(f.patterns).substr(pos, end - pos));
      pos = end + 1;
    }
    types.push_back(tk::Obj::list({tk::Obj(f.name), tk::Obj::list(patterns)}));
  }
  return tk::Obj::list(types);
}

std::optional<std::filesystem::path> TkDialogs::ask_open_file(const std::string& title,
                                                              const std::vector<FileFilter>& filters) {
  std::string chosen = parent_.interp()
                           .call({"tk_getOpenFile", "-parent", parent_, "-title", title, "-filetypes",
                                  filetypes(filters)})
                           .str();
  if (chosen.empty()) return std::nullopt;
  return path_from_utf8(chosen);
}

std::vector<std::filesystem::path> TkDialogs::ask_open_files(const std::string& title,
                                                             const std::vector<FileFilter>& filters) {
  tk::Interp& interp = parent_.interp();
  tk::Obj chosen = interp.call({"tk_getOpenFile", "-parent", parent_, "-title", title, "-filetypes",
                                filetypes(filters), "-multiple", 1});
  std::vector<std::filesystem::path> paths;
  for (const tk::Obj& item : interp.list_elements(chosen)) paths.push_back(path_from_utf8(item.str()));
  return paths;
}

namespace {

// While it lives, `sequence` on the bind tag `tag` runs `script`; after, nothing.
class ScopedBinding {
 public:
  ScopedBinding(tk::Interp& interp, std::string_view tag, std::string_view sequence, const tk::Obj& script)
      : interp_(interp), tag_(tag), sequence_(sequence) {
    interp_.call({"bind", tag_, sequence_, script});
  }
  ~ScopedBinding() {
    try {
      interp_.call({"bind", tag_, sequence_, ""});
    } catch (const tk::TclError& e) {
      std::fprintf(stderr, "prevadel: cannot remove the binding of %s on %s: %s\n", sequence_.c_str(), tag_.c_str(),
                   e.what());
    }
  }
  ScopedBinding(const ScopedBinding&) = delete;
  ScopedBinding& operator=(const ScopedBinding&) = delete;

 private:
  tk::Interp& interp_;
  std::string tag_;
  std::string sequence_;
};

// Tk's folder dialog on X11 (choosedir.tcl, toplevel class TkChooseDir)
// chooses the folder with its OK button and with Return in its entry, but
// Return in its folder list opens the selected folder instead (or does
// nothing), as a double click does. Return and keypad Enter in the list, and
// keypad Enter in the entry, press the OK button here: the selected folder,
// else the one shown. The dialog keeps its widgets between uses, and so
// these bindings, which name only its own widgets.
void make_return_choose_the_folder(tk::Interp& interp, const std::string& dialog) {
  const std::string entry = dialog + ".contents.f2.ent";
  const std::string ok = dialog + ".contents.f2.ok";
  // The list is a canvas inside the icon list's own frames.
  std::string list;
  std::vector<std::string> todo{dialog + ".contents.icons"};
  while (list.empty() && !todo.empty()) {
    const std::string w = todo.back();
    todo.pop_back();
    if (interp.call({"winfo", "exists", w}).str() != "1") break;
    if (interp.call({"winfo", "class", w}).str() == "Canvas") list = w;
    for (const tk::Obj& child : interp.list_elements(interp.call({"winfo", "children", w}))) todo.push_back(child.str());
  }
  for (const std::string& w : {list, entry, ok}) {
    if (w.empty() || interp.call({"winfo", "exists", w}).str() != "1") {
      std::fprintf(stderr, "prevadel: the folder dialog %s is not Tk's as known: Return keeps Tk's meaning\n",
                   dialog.c_str());
      return;
    }
  }
  const tk::Obj press_ok = tk::Obj::list({ok, "invoke"});
  for (const char* key : {"<Return>", "<KP_Enter>"}) interp.call({"bind", list, key, press_ok});
  interp.call({"bind", entry, "<KP_Enter>", press_ok});
}

}  // namespace

std::optional<std::filesystem::path> TkDialogs::ask_directory(const std::string& title) {
  tk::Interp& interp = parent_.interp();
  // Tk builds the folder dialog inside tk_chooseDirectory; its keys are set
  // once it shows (on Windows the dialog is the system's: nothing maps).
  const tk::Command shown = interp.command([&interp](tk::Words w) {
    if (!w.empty()) make_return_choose_the_folder(interp, w[0]);
    return tk::Flow::go_on;
  });
  const ScopedBinding on_map(interp, "TkChooseDir", "<Map>", shown.script({"%W"}));
  std::string chosen = interp.call({"tk_chooseDirectory", "-parent", parent_, "-title", title, "-mustexist", 1}).str();
  if (chosen.empty()) return std::nullopt;
  return path_from_utf8(chosen);
}

void TkDialogs::show_info(const std::string& title, const std::string& text) {
  parent_.interp().call({"tk_messageBox", "-parent", parent_, "-icon", "info", "-type", "ok", "-title", title,
                         "-message", text});
}

void TkDialogs::show_error(const std::string& title, const std::string& text) {
  parent_.interp().call({"tk_messageBox", "-parent", parent_, "-icon", "error", "-type", "ok", "-title", title,
                         "-message", text});
}

void TkDialogs::open_path(const std::filesystem::path& path) { open_with_desktop(path); }

}  // namespace prevadel
