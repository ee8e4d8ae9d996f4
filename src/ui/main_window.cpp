#include "ui/main_window.h"

#include <cstdio>
#include <optional>

#include "files/path_list.h"
#include "ui/dialog_messages.h"
#include "ui/font_check.h"
#include "ui/native_drop.h"
#include "ui/window_icon.h"

#ifndef PREVADEL_PUBLISHER_URL
#error "PREVADEL_PUBLISHER_URL must be defined by the build"
#endif

namespace fs = std::filesystem;

namespace prevadel {

const std::string APP_TITLE =
    std::string_view(PREVADEL_PUBLISHER_URL).empty() ? "Prevadel" : std::string("Prevadel  ") + PREVADEL_PUBLISHER_URL;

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

Startup create_main_window(const StartupOptions& options) {
  Startup started{std::make_unique<tk::Interp>(APP_NAME)};
  install_chinese_dialog_messages(*started.interp);
  if (options.force_dnd_probe_failure) return started;
  if (native_drop_available()) {
    // The platform's own drop target: nothing to load.
    started.drops_available = true;
    return started;
  }
  // Loading tkdnd is the probe: when it loads, the main window is
  // drop-capable; any failure leaves the plain window.
  try {
    started.interp->call({"package", "require", "tkdnd"});
    started.drops_available = true;
  } catch (const tk::TclError& e) {
    std::fprintf(stderr, "prevadel: drag and drop is off: tkdnd did not load: %s\n", e.what());
  }
  return started;
}

MainWindow::MainWindow(tk::Widget root, bool drops_available, std::unique_ptr<Dialogs> dialogs)
    : root_(std::move(root)), dialogs_(std::move(dialogs)), commands_(root_.interp()) {
  tk::Interp& interp = root_.interp();
  if (!dialogs_) dialogs_ = std::make_unique<TkDialogs>(root_);

  interp.call({"wm", "title", root_, APP_TITLE});
  interp.call({"wm", "geometry", root_, "980x680"});
  interp.call({"wm", "minsize", root_, 900, 640});
  set_window_icon(interp);

  clipboard_ = std::make_unique<tk::Clipboard>(interp);
  edit_ = std::make_unique<EditActions>(interp, *clipboard_);

  build_frame();
  files_ = std::make_unique<FilesTab>(notebook_, *dialogs_, log_);
  // Row 5 of the file batch tab, under the list.
  log_ = LogPane::build(files_->frame(), 5);
  text_ = std::make_unique<TextTab>(notebook_, *dialogs_, log_, *clipboard_);

  edit_menu_ = std::make_unique<ContextMenu>(root_);
  std::vector<tk::Widget> edit_targets = files_->edit_targets();
  for (const tk::Widget& w : text_->edit_targets()) edit_targets.push_back(w);
  for (const tk::Widget& w : edit_targets) {
    edit_menu_->attach(w);
    edit_->attach(w);
  }
  bind_keys();

  // Without a font for Chinese the labels are boxes: say what to install.
  if (!has_cjk_font()) {
    log_.write(MISSING_CJK_FONT_HINT);
    std::fprintf(stderr, "prevadel: %s\n", MISSING_CJK_FONT_HINT.c_str());
  }

  // Closing the window waits for a run's files in progress.
  interp.call({"wm", "protocol", root_, "WM_DELETE_WINDOW", commands_.add([this] { on_close(); })});

  // Last, and only where drops work, the drop targets are registered.
  if (drops_available) {
    drops_ = std::make_unique<DropTargets>(
        root_, std::vector<DropTarget>{
                   {files_->list_view(), [this](const std::vector<fs::path>& paths) { files_->add_paths(paths); }},
                   {text_->input_box(),
                    [this](const std::vector<fs::path>& paths) { text_->import_first_text_file(paths); }},
                   {text_->export_entry(),
                    [this](const std::vector<fs::path>& paths) { text_->export_into_first_folder(paths); }},
               });
  }
}

// The drop targets go first, then the tabs: the file batch tab cancels a run
// still in progress, whose files in progress finish before its state goes.
MainWindow::~MainWindow() = default;

void MainWindow::build_frame() {
  tk::Interp& interp = root_.interp();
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

  auto outer = tk::make<tk::Frame>(root_, "outer", {"-padding", 10});
  outer.grid({"-row", 0, "-column", 0, "-sticky", "nsew"});
  root_.grid_rowconfigure(0, {"-weight", 1});
  root_.grid_columnconfigure(0, {"-weight", 1});

  notebook_ = tk::make<tk::Notebook>(outer, "nb");
  notebook_.grid({"-row", 0, "-column", 0, "-sticky", "nsew"});
  outer.grid_rowconfigure(0, {"-weight", 1});
  outer.grid_columnconfigure(0, {"-weight", 1});
}

void MainWindow::bind_keys() {
  tk::Interp& interp = root_.interp();
  tk::Obj press = commands_.add(
      [&interp](tk::Words w) {
        if (!w.empty()) tk::Button(interp, w[0]).invoke();
        return tk::Flow::stop;
      },
      {"%W"});
  for (const char* key : {"<Return>", "<KP_Enter>"}) interp.call({"bind", "TButton", key, press});
  text_->bind_keys();
  files_->bind_keys();
}

void MainWindow::on_close() {
  files_->stop_batch_and_wait();
  root_.interp().call({"destroy", root_});
}

void MainWindow::open_paths(const std::vector<std::string>& words) {
  if (words.empty()) return;
  std::vector<fs::path> paths;
  for (const std::string& word : words) {
    if (std::optional<fs::path> p = resolve_drop_word(word)) paths.push_back(std::move(*p));
  }
  files_->add_paths(paths);
}

}  // namespace prevadel
