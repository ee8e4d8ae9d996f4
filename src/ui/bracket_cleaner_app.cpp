// Start-up, the main window, its notebook and the log pane.
#include "ui/bracket_cleaner_app.h"

#include "unicode/white_space.h"

#ifndef PREVADEL_PUBLISHER_URL
#error "PREVADEL_PUBLISHER_URL must be defined by the build"
#endif

namespace prevadel {

const std::string APP_TITLE = std::string("Prevadel  ") + PREVADEL_PUBLISHER_URL;

bool DND_AVAILABLE = false;

std::unique_ptr<tk::Interp> create_main_window(const StartupOptions& options) {
  DND_AVAILABLE = false;
  auto interp = std::make_unique<tk::Interp>();
  // Loading tkdnd is the probe: when it loads, the main window is
  // drop-capable; any failure leaves the plain window.
  if (!options.force_dnd_probe_failure) {
    try {
      interp->call({"package", "require", "tkdnd"});
      DND_AVAILABLE = true;
    } catch (const tk::TclError&) {
    }
  }
  return interp;
}

BracketCleanerApp::BracketCleanerApp(tk::Widget root_window, std::unique_ptr<Dialogs> dialog_seam)
    : root(std::move(root_window)), dialogs(std::move(dialog_seam)) {
  tk::Interp& interp = root.interp();
  if (!dialogs) dialogs = std::make_unique<TkDialogs>(root);

  interp.call({"wm", "title", root, APP_TITLE});
  interp.call({"wm", "geometry", root, "980x680"});
  interp.call({"wm", "minsize", root, 900, 640});

  file_user_set_output = false;
  file_items.clear();
  last_text_import_path.reset();

  const CleaningOptions defaults;
  rule_var = tk::StringVar(interp, "rule_var", std::string(label_of(defaults.rule)));
  squeeze_space_var = tk::BoolVar(interp, "squeeze_space_var", defaults.squeeze_blanks);
  punct_break_var = tk::BoolVar(interp, "punct_break_var", defaults.break_lines);
  punct_mode_var = tk::StringVar(interp, "punct_mode_var", std::string(label_of(defaults.break_marks)));
  remove_punct_var = tk::BoolVar(interp, "remove_punct_var", defaults.remove_break_marks);

  file_output_dir_var = tk::StringVar(interp, "file_output_dir_var", FILE_OUTPUT_DIR_AUTO_TEXT);
  text_output_dir_var = tk::StringVar(interp, "text_output_dir_var", DEFAULT_TEXT_OUTPUT_DIR);

  text_rule_var = tk::StringVar(interp, "text_rule_var", std::string(label_of(defaults.rule)));
  text_squeeze_space_var = tk::BoolVar(interp, "text_squeeze_space_var", defaults.squeeze_blanks);
  text_punct_break_var = tk::BoolVar(interp, "text_punct_break_var", defaults.break_lines);
  text_punct_mode_var = tk::StringVar(interp, "text_punct_mode_var", std::string(label_of(defaults.break_marks)));
  text_remove_punct_var = tk::BoolVar(interp, "text_remove_punct_var", defaults.remove_break_marks);

  rule_map = rule_choices();
  punct_modes = break_mark_choices();

  _build_ui();

  ctx = std::make_unique<ContextMenu>(root);
  _attach_context_menus();

  // Last, and only with tkdnd loaded, the drop targets are registered.
  if (DND_AVAILABLE) _enable_dnd();
}

BracketCleanerApp::~BracketCleanerApp() = default;

tk::Obj BracketCleanerApp::_command(void (BracketCleanerApp::*handler)()) {
  commands_.push_back(root.interp().command([this, handler] { (this->*handler)(); }));
  return commands_.back().script();
}

tk::Obj BracketCleanerApp::_command(tk::Callback fn, std::initializer_list<std::string_view> percent_fields) {
  commands_.push_back(root.interp().command(std::move(fn)));
  return commands_.back().script(percent_fields);
}

void BracketCleanerApp::_build_ui() {
  tk::Interp& interp = root.interp();
  try {
    interp.call({"ttk::style", "theme", "use", "clam"});
  } catch (const tk::TclError&) {
    // The toolkit's current theme stays.
  }

  auto outer = tk::make<tk::Frame>(root, "outer", {"-padding", 10});
  outer.grid({"-row", 0, "-column", 0, "-sticky", "nsew"});
  root.grid_rowconfigure(0, {"-weight", 1});
  root.grid_columnconfigure(0, {"-weight", 1});

  nb = tk::make<tk::Notebook>(outer, "nb");
  nb.grid({"-row", 0, "-column", 0, "-sticky", "nsew"});
  outer.grid_rowconfigure(0, {"-weight", 1});
  outer.grid_columnconfigure(0, {"-weight", 1});

  tab_files = tk::make<tk::Frame>(nb, "files", {"-padding", 10});
  tab_text = tk::make<tk::Frame>(nb, "text", {"-padding", 10});
  nb.add(tab_files, "文件批处理");
  nb.add(tab_text, "文本粘贴处理");

  _build_files_tab();
  _build_text_tab();
}

void BracketCleanerApp::_build_log_pane(int row) {
  auto frame = tk::make<tk::Labelframe>(tab_files, "log", {"-text", "日志", "-padding", tk::Obj::list({10, 8})});
  frame.grid({"-row", row, "-column", 0, "-sticky", "nsew"});
  frame.grid_rowconfigure(0, {"-weight", 1});
  frame.grid_columnconfigure(0, {"-weight", 1});

  log = tk::make<tk::Text>(frame, "text", {"-height", 7, "-wrap", "word"});
  log.grid({"-row", 0, "-column", 0, "-sticky", "nsew"});
  log.configure({"-state", "disabled"});
  auto sb = tk::make_vertical_scrollbar(frame, "scroll", log);
  sb.grid({"-row", 0, "-column", 1, "-sticky", "ns"});
}

void BracketCleanerApp::log_write(std::string_view msg) {
  // Trailing white space goes; leading white space and inner line breaks stay.
  std::string_view trimmed = trim_white_space(msg);
  size_t end = trimmed.empty() ? 0 : static_cast<size_t>(trimmed.data() - msg.data()) + trimmed.size();
  std::string line(msg.substr(0, end));
  line += '\n';
  log.configure({"-state", "normal"});
  log.append(line);
  log.configure({"-state", "disabled"});
}

void BracketCleanerApp::_switch_to_files_tab() {
  try {
    nb.select(tab_files);
  } catch (const tk::TclError&) {
  }
}

void BracketCleanerApp::_switch_to_text_tab() {
  try {
    nb.select(tab_text);
  } catch (const tk::TclError&) {
  }
}

void BracketCleanerApp::_attach_context_menus() {
  // The file batch tab's widgets are attached once that tab has built them.
  for (const tk::Widget* w : {static_cast<const tk::Widget*>(&ent_out), static_cast<const tk::Widget*>(&ent_text_out),
                              static_cast<const tk::Widget*>(&txt_in), static_cast<const tk::Widget*>(&txt_out),
                              static_cast<const tk::Widget*>(&cb_rule), static_cast<const tk::Widget*>(&cb_text_rule),
                              static_cast<const tk::Widget*>(&cb_punct_mode),
                              static_cast<const tk::Widget*>(&cb_text_punct_mode)}) {
    if (!w->empty()) ctx->attach(*w);
  }
}

}  // namespace prevadel
