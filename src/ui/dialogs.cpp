#include "ui/dialogs.h"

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

std::optional<std::filesystem::path> TkDialogs::ask_directory(const std::string& title) {
  std::string chosen =
      parent_.interp().call({"tk_chooseDirectory", "-parent", parent_, "-title", title, "-mustexist", 1}).str();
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
