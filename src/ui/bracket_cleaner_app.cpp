// Start-up, the main window, its notebook and the log pane.
#include "ui/bracket_cleaner_app.h"

#include <cstdio>

#include "platform/platform.h"
#include "ui/dialog_messages.h"
#include "ui/font_check.h"
#include "ui/window_icon.h"
#include "unicode/white_space.h"

#ifndef PREVADEL_PUBLISHER_URL
#error "PREVADEL_PUBLISHER_URL must be defined by the build"
#endif

namespace prevadel {

const std::string APP_TITLE = std::string("Prevadel  ") + PREVADEL_PUBLISHER_URL;

bool DND_AVAILABLE = false;

namespace {

// Gives every window of the application the built-in icon. A failure leaves
// the desktop's default icon and is reported on stderr.
void set_window_icon(tk::Interp& interp) {
  try {
    std::vector<tk::Obj> argv{"wm", "iconphoto", ".", "-default"};
    for (std::string_view png : window_icon_pngs()) {
      argv.push_back(interp.call({"image", "create", "photo", "-format", "png", "-data", tk::Obj::bytes(png)}));
    }
    interp.call(argv);
  } catch (const tk::TclError& e) {
    std::fprintf(stderr, "prevadel: the window keeps the default icon: %s\n", e.what());
  }
}

}  // namespace

std::unique_ptr<tk::Interp> create_main_window(const StartupOptions& options) {
  DND_AVAILABLE = false;
  auto interp = std::make_unique<tk::Interp>(APP_NAME);
  install_chinese_dialog_messages(*interp);
  // Loading tkdnd is the probe: when it loads, the main window is
  // drop-capable; any failure leaves the plain window.
  if (!options.force_dnd_probe_failure && native_drop_available()) {
    // The platform's own drop target: nothing to load.
    DND_AVAILABLE = true;
  } else if (!options.force_dnd_probe_failure) {
    try {
      interp->call({"package", "require", "tkdnd"});
      DND_AVAILABLE = true;
    } catch (const tk::TclError& e) {
      std::fprintf(stderr, "prevadel: drag and drop is off: tkdnd did not load: %s\n", e.what());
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
  set_window_icon(interp);

  file_user_set_output = false;
  file_items.clear();
  last_text_import_path.reset();

  // Made in this order: the variables' Tcl names are numbered as they come.
  files_options = TabOptions(interp, "");
  file_output_dir_var = tk::StringVar(interp, "file_output_dir_var", FILE_OUTPUT_DIR_AUTO_TEXT);
  text_output_dir_var =
      tk::StringVar(interp, "text_output_dir_var", path_to_utf8(default_export_directory()));
  text_options = TabOptions(interp, "text_");

  rule_map = rule_choices();
  punct_modes = break_mark_choices();

  clipboard = std::make_unique<tk::Clipboard>(interp);
  edit = std::make_unique<EditActions>(interp, *clipboard);

  build_ui();

  ctx = std::make_unique<ContextMenu>(root);
  attach_context_menus();
  bind_keys();

  // Without a font for Chinese the labels are boxes: say what to install.
  if (!has_cjk_font()) {
    log_write(MISSING_CJK_FONT_HINT);
    std::fprintf(stderr, "prevadel: %s\n", MISSING_CJK_FONT_HINT.c_str());
  }

  // Closing the window waits for a run's files in progress.
  interp.call({"wm", "protocol", root, "WM_DELETE_WINDOW", command_for(&BracketCleanerApp::on_close_window)});

  // Last, and only with tkdnd loaded, the drop targets are registered.
  if (DND_AVAILABLE) enable_dnd();
}

// A run still in progress is cancelled and its files in progress finish
// before the window's state goes.
BracketCleanerApp::~BracketCleanerApp() {
  stop_batch_and_wait();
  // The live preview's scheduled refresh and variable traces name commands
  // that are deleted with the app.
  try {
    tk::Interp& interp = root.interp();
    if (!text_preview.after_id.empty()) interp.call({"after", "cancel", text_preview.after_id});
    for (std::size_t i = 0; i + 1 < text_preview.traces.size(); i += 2)
      interp.call({"trace", "remove", "variable", text_preview.traces[i], "write", text_preview.traces[i + 1]});
  } catch (const tk::TclError& e) {
    std::fprintf(stderr, "prevadel: cannot stop the text preview: %s\n", e.what());
  }
}

tk::Obj BracketCleanerApp::command_for(void (BracketCleanerApp::*handler)()) {
  commands_.push_back(root.interp().command([this, handler] { (this->*handler)(); }));
  return commands_.back().script();
}

tk::Obj BracketCleanerApp::command_for(tk::Callback fn, std::initializer_list<std::string_view> percent_fields) {
  commands_.push_back(root.interp().command(std::move(fn)));
  return commands_.back().script(percent_fields);
}

void BracketCleanerApp::build_ui() {
  tk::Interp& interp = root.interp();
  try {
    interp.call({"ttk::style", "theme", "use", "clam"});
  } catch (const tk::TclError& e) {
    // The toolkit's current theme stays.
    std::fprintf(stderr, "prevadel: keeping the current theme: %s\n", e.what());
  }
  // Buttons as wide as their text (at least 5 characters) with a modest
  // margin, so each toolbar fits the smallest window (900x640) in one row
  // with room to spare for a progress bar beside "开始处理".
  try {
    interp.call({"ttk::style", "configure", "TButton", "-width", -5, "-padding", tk::Obj::list({10, 3})});
  } catch (const tk::TclError& e) {
    std::fprintf(stderr, "prevadel: keeping the theme's button size: %s\n", e.what());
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

  build_files_tab();
  build_text_tab();
}

// The notebook holds both tabs for the window's life: selecting cannot fail.
void BracketCleanerApp::switch_to_files_tab() { nb.select(tab_files); }
void BracketCleanerApp::switch_to_text_tab() { nb.select(tab_text); }

void BracketCleanerApp::attach_context_menus() {
  // The file batch tab's widgets are attached once that tab has built them.
  const tk::Widget targets[] = {ent_out, ent_text_out, txt_in, txt_out, cb_rule, cb_text_rule,
                                files_options.punct_mode_selector, text_options.punct_mode_selector,
                                files_options.subtitles_selector, text_options.subtitles_selector};
  for (const tk::Widget& w : targets) {
    if (w.empty()) continue;
    ctx->attach(w);
    edit->attach(w);
  }
}

void BracketCleanerApp::bind_keys() {
  tk::Interp& interp = root.interp();
  tk::Obj press = command_for(
      [&interp](tk::Words w) {
        if (!w.empty()) tk::Button(interp, w[0]).invoke();
        return tk::Flow::stop;
      },
      {"%W"});
  for (const char* key : {"<Return>", "<KP_Enter>"}) interp.call({"bind", "TButton", key, press});

  txt_in.configure({"-undo", 1, "-autoseparators", 1, "-maxundo", 0});
  tk::Obj clean = command_for(
      [this](tk::Words) {
        on_clean_text();
        return tk::Flow::stop;
      },
      {});
  for (const char* key : {"<Control-Return>", "<Control-KP_Enter>"}) interp.call({"bind", txt_in, key, clean});
  struct Step {
    const char* key;
    const char* what;
  };
  for (const Step& step : {Step{"<Control-z>", "undo"}, Step{"<Control-Z>", "redo"}, Step{"<Control-y>", "redo"}}) {
    tk::Obj script = command_for(
        [this, what = step.what](tk::Words) {
          // With nothing left to undo or redo, the key does nothing.
          if (txt_in.call({"edit", what == std::string_view("undo") ? "canundo" : "canredo"}).str() == "1")
            txt_in.call({"edit", what});
          return tk::Flow::stop;
        },
        {});
    interp.call({"bind", txt_in, step.key, script});
  }
  tk::Obj remove = command_for(
      [this](tk::Words) {
        on_remove_selected();
        return tk::Flow::stop;
      },
      {});
  for (const char* key : {"<Delete>", "<KP_Delete>"}) interp.call({"bind", tree, key, remove});
}

}  // namespace prevadel
