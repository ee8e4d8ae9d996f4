// The one place that calls the Tcl/Tk C API.
//
// Every call into Tcl is a Tcl_EvalObjv of Tcl_Obj arguments: no script is
// ever built from data, so a path such as "[Sub] {v2} $HOME.srt" stays text.
// Strings cross the boundary only through the three conversions below, which
// turn Tcl's internal (modified) UTF-8 into real UTF-8 and back with Tcl's
// "utf-8" encoding, so NUL and characters beyond the BMP survive.
//
// Handles (Obj, Widget, Var, Command) refer to one Interp, which must outlive
// them. Everything runs on the thread that created the Interp, except
// UiThreadQueue::post, through which other threads hand work to that thread.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Tcl's own types stay opaque here: only the binding's sources include tcl.h
// and tk.h.
struct Tcl_Obj;
struct Tcl_Interp;

namespace prevadel::tk {

// A failure reported by Tcl; what() is Tcl's result text as real UTF-8.
class TclError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// --- The three string conversions -----------------------------------------

// Returns a new Tcl string object (reference count 0) holding `utf8`.
// Requires valid UTF-8; NUL and non-BMP characters are kept.
Tcl_Obj* new_string_obj(std::string_view utf8);

// Returns the string value of `obj` as real UTF-8.
std::string utf8_from_obj(Tcl_Obj* obj);

// Returns `len` bytes of Tcl's internal UTF-8 at `chars` as real UTF-8
// (`len` -1: up to the terminating NUL).
std::string utf8_from_chars(const char* chars, int len = -1);

// --- RAII for Tcl's own resources -----------------------------------------

// A counted reference to a Tcl_Obj; empty when default-constructed.
class Obj {
 public:
  Obj() = default;
  explicit Obj(Tcl_Obj* obj);  // takes a new reference
  Obj(std::string_view utf8);
  Obj(const char* utf8);
  Obj(const std::string& utf8);
  Obj(int value);
  Obj(const Obj& other);
  Obj(Obj&& other) noexcept;
  Obj& operator=(Obj other) noexcept;
  ~Obj();

  // A Tcl byte array holding `bytes` as they are (image data, for instance).
  static Obj bytes(std::string_view bytes);
  // A Tcl list of `items`, each an element (never re-parsed).
  static Obj list(std::initializer_list<Obj> items);
  static Obj list(const std::vector<Obj>& items);

  // Returns the held object, or nullptr when empty.
  Tcl_Obj* get() const { return obj_; }
  bool empty() const { return obj_ == nullptr; }
  // Returns the string value as real UTF-8 ("" when empty).
  std::string str() const;

 private:
  Tcl_Obj* obj_ = nullptr;
};

// --- Callbacks ------------------------------------------------------------

// What a callback tells Tcl: carry on, or "break" (ends an event binding's
// handling, the toolkit's own class bindings included).
enum class Flow { go_on, stop };

// A C++ callback's arguments: the command's words after its name, as UTF-8.
using Words = std::span<const std::string>;
using Callback = std::function<Flow(Words)>;

class Interp;

// A Tcl command (Tcl_CreateObjCommand) that calls a C++ function. The
// function's exceptions never reach Tcl: a failure becomes the command's
// error result. Deleting the handle deletes the command. Move-only.
class Command {
 public:
  Command() = default;
  Command(Command&&) noexcept = default;
  Command& operator=(Command&&) noexcept;
  ~Command();

  // Returns the command's name as a one-word list, fit for -command options
  // and for `bind`, optionally followed by percent fields ("%W", "%X").
  Obj script(std::initializer_list<std::string_view> percent_fields = {}) const;
  bool empty() const { return !data_; }

  struct Data;

 private:
  friend class Interp;
  explicit Command(std::shared_ptr<Data> data) : data_(std::move(data)) {}
  void release();
  std::shared_ptr<Data> data_;
};

// --- Widgets --------------------------------------------------------------

// A handle to a widget, by its path name; empty when default-constructed.
class Widget {
 public:
  Widget() = default;
  Widget(Interp& interp, std::string path) : interp_(&interp), path_(std::move(path)) {}

  bool empty() const { return interp_ == nullptr; }
  const std::string& path() const { return path_; }
  Interp& interp() const { return *interp_; }
  operator Obj() const { return Obj(path_); }

  // Returns the result of the widget command: `path args...`. Throws TclError.
  Obj call(std::initializer_list<Obj> args) const;
  // `path configure option value ...`. Throws TclError.
  void configure(std::initializer_list<Obj> options) const;
  // Returns the value of one option. Throws TclError.
  Obj cget(std::string_view option) const;
  // `grid path options...`. Throws TclError.
  void grid(std::initializer_list<Obj> options) const;
  // `grid rowconfigure path row options...` and the column twin.
  void grid_rowconfigure(int row, std::initializer_list<Obj> options) const;
  void grid_columnconfigure(int column, std::initializer_list<Obj> options) const;
  // `bind path sequence script`: binds `command` with the given percent fields.
  void bind(std::string_view sequence, const Command& command,
            std::initializer_list<std::string_view> percent_fields = {}) const;
  // `focus path`.
  void focus() const;
  // `event generate path sequence options...`.
  void event_generate(std::string_view sequence, std::initializer_list<Obj> options = {}) const;
  // Returns `winfo class path` ("Text", "TEntry", "TCombobox", ...).
  std::string widget_class() const;

 protected:
  Interp* interp_ = nullptr;
  std::string path_;
};

// Typed handles; each names the Tk command that creates it.
struct Frame : Widget { using Widget::Widget; static constexpr std::string_view kind = "ttk::frame"; };
struct Labelframe : Widget { using Widget::Widget; static constexpr std::string_view kind = "ttk::labelframe"; };
struct Label : Widget { using Widget::Widget; static constexpr std::string_view kind = "ttk::label"; };
struct Button : Widget {
  using Widget::Widget;
  static constexpr std::string_view kind = "ttk::button";
  void invoke() const { call({"invoke"}); }
};
struct Checkbutton : Widget {
  using Widget::Widget;
  static constexpr std::string_view kind = "ttk::checkbutton";
  void invoke() const { call({"invoke"}); }
};
struct Entry : Widget { using Widget::Widget; static constexpr std::string_view kind = "ttk::entry"; };
struct Combobox : Widget { using Widget::Widget; static constexpr std::string_view kind = "ttk::combobox"; };
struct Scrollbar : Widget { using Widget::Widget; static constexpr std::string_view kind = "ttk::scrollbar"; };
struct Treeview : Widget {
  using Widget::Widget;
  static constexpr std::string_view kind = "ttk::treeview";
  // Appends one top-level row per text of `first_values`, its values being
  // that text and `second`, calling `appended(i)` once row i is in. The
  // widget's command is looked up once and called for each row through the
  // C API, with no evaluation per row: a folder may add tens of thousands.
  // Throws TclError when a row fails (the rows before it stay).
  void append_rows(std::span<const std::string> first_values, const Obj& second,
                   const std::function<void(std::size_t)>& appended) const;
};
struct Notebook : Widget {
  using Widget::Widget;
  static constexpr std::string_view kind = "ttk::notebook";
  void add(const Widget& tab, std::string_view text) const { call({"add", tab, "-text", text}); }
  void select(const Widget& tab) const { call({"select", tab}); }
};
struct Progressbar : Widget { using Widget::Widget; static constexpr std::string_view kind = "ttk::progressbar"; };
struct Menu : Widget { using Widget::Widget; static constexpr std::string_view kind = "menu"; };
struct Toplevel : Widget { using Widget::Widget; static constexpr std::string_view kind = "toplevel"; };

// A position in a text box: line from 1, column in the box's characters.
struct TextIndex {
  int line = 1;
  int column = 0;
};

// Returns the text-box positions of the byte offsets `offsets` (ascending,
// each at a character boundary, at most utf8.size()) into `utf8`, the box's
// content as Text::get_all() returns it. Columns count characters as the box
// does: where Tcl keeps 16-bit characters (8.6), a character beyond the BMP
// counts two.
std::vector<TextIndex> text_indices(std::string_view utf8, std::span<const std::size_t> offsets);

// The classic multi-line text box.
struct Text : Widget {
  using Widget::Widget;
  static constexpr std::string_view kind = "text";
  // Returns the whole content without the line break the box keeps after it.
  std::string get_all() const;
  // Replaces the whole content with `text`.
  void set_all(std::string_view text) const;
  // Inserts at the end and scrolls the end into view.
  void append(std::string_view text) const;
  // `path tag add tag first last ...` for the ranges [first, last) given as
  // pairs, in one call; nothing when `pairs` is empty. Requires an even count.
  void tag_add_ranges(std::string_view tag, const std::vector<TextIndex>& pairs) const;
};

// Returns a new widget of kind W at `parent`'s path + "." + `name`, with the
// given options. Throws TclError.
template <class W>
W make(const Widget& parent, std::string_view name, std::initializer_list<Obj> options = {});

// A vertical scroll bar linked both ways with `scrolled` (which has yview).
Scrollbar make_vertical_scrollbar(const Widget& parent, std::string_view name, const Widget& scrolled);

// Returns the two-element list {before after} of a -padx/-pady option.
inline Obj pad(int before, int after) { return Obj::list({before, after}); }

// --- Observable values ----------------------------------------------------

// A real Tcl global variable, bound to controls with -textvariable/-variable.
class Var {
 public:
  Var() = default;
  Obj name() const { return name_; }
  bool empty() const { return interp_ == nullptr; }

 protected:
  Var(Interp& interp, std::string_view field, Obj initial);
  Obj get_obj() const;
  void set_obj(const Obj& value) const;
  Interp* interp_ = nullptr;
  Obj name_;
};

class StringVar : public Var {
 public:
  StringVar() = default;
  StringVar(Interp& interp, std::string_view field, std::string_view initial);
  std::string get() const;
  void set(std::string_view value) const;
};

// A check box's value: 1 or 0 (the check box's default on and off values).
class BoolVar : public Var {
 public:
  BoolVar() = default;
  BoolVar(Interp& interp, std::string_view field, bool initial);
  // Returns the value read as a Tcl boolean; a text that is none reads false.
  bool get() const;
  void set(bool value) const;
};

// --- The interpreter ------------------------------------------------------

// One Tcl interpreter with Tk loaded; its main window is ".". Background
// errors (failures of callbacks that nothing caught) go to stderr and are
// kept in background_errors(), never to a dialog.
class Interp {
 public:
  // Creates the interpreter and Tk's main window. A non-empty `app_name`
  // ("prevadel") names the application; its capitalised form ("Prevadel") is
  // the main window's class, which desktops read from WM_CLASS (otherwise
  // "Tk"). Throws TclError when Tcl or Tk cannot start (for instance, no
  // display).
  explicit Interp(std::string_view app_name = {});
  ~Interp();
  Interp(const Interp&) = delete;
  Interp& operator=(const Interp&) = delete;

  Tcl_Interp* raw() const { return interp_; }
  Widget root() { return Widget(*this, "."); }

  // Evaluates the command whose words are `argv` (global level). Returns the
  // result; throws TclError with Tcl's message.
  Obj call(std::initializer_list<Obj> argv);
  Obj call(const std::vector<Obj>& argv);

  // Registers `fn` as a new uniquely named Tcl command.
  Command command(Callback fn);
  Command command(std::function<void()> fn);
  // Registers `fn` as a command whose result is the string `fn` returns.
  Command function(std::function<std::string(Words)> fn);

  // Returns the elements of the Tcl list `list`. Throws TclError.
  std::vector<Obj> list_elements(const Obj& list);

  // Processes all pending events (`update`).
  void update();

  // Returns a process-unique name with the given prefix.
  std::string unique_name(std::string_view prefix);

  const std::vector<std::string>& background_errors() const { return background_errors_; }

 private:
  Obj eval(int objc, Tcl_Obj* const objv[]);
  Tcl_Interp* interp_ = nullptr;
  Command bgerror_;
  std::vector<std::string> background_errors_;
  unsigned long counter_ = 0;
};

// --- Work from other threads ---------------------------------------------

// Closures that any thread posts and the interpreter's thread runs, in
// posting order, from Tcl's event loop (Tk_MainLoop, update, vwait). The
// queue is a Tcl event source of that thread: posting only adds the closure
// under a lock and wakes that thread's notifier (Tcl_ThreadAlert); in the
// notifier's next round the source queues one Tcl event that runs the
// closures waiting, for at most a few milliseconds, beside the window events
// of the same round, so that a burst of posts never keeps the window from
// repainting. A closure's exception becomes a background error of the
// interpreter. Closures must not enter the event loop themselves.
class UiThreadQueue {
 public:
  // Made on `interp`'s thread, which runs the closures.
  explicit UiThreadQueue(Interp& interp);
  // On the same thread, once no other thread posts any more: closures not
  // run by then are dropped.
  ~UiThreadQueue();
  UiThreadQueue(const UiThreadQueue&) = delete;
  UiThreadQueue& operator=(const UiThreadQueue&) = delete;

  // Thread-safe: `fn` runs later on the interpreter's thread.
  void post(std::function<void()> fn);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// --- The system clipboard ---------------------------------------------------

// The X CLIPBOARD selection of the interpreter's display, exchanged with other
// programs byte for byte in real UTF-8. Tk's own `clipboard` command hands
// out its internal form (a character beyond the BMP becomes six bytes of
// CESU-8) and refuses a pasted property over 400 KB; this one serves its text
// through Tk's selection handlers with the bytes given as they are, and reads
// other programs' selections itself, in any size and through INCR.
class Clipboard {
 public:
  // Requires an Interp with its main window; it must outlive the Clipboard.
  explicit Clipboard(Interp& interp);
  ~Clipboard();
  Clipboard(const Clipboard&) = delete;
  Clipboard& operator=(const Clipboard&) = delete;

  // Takes the clipboard and offers `utf8` (valid UTF-8) as UTF8_STRING and
  // TEXT (the bytes as they are) and STRING (Latin-1, for old programs).
  // Throws TclError when the main window is gone.
  void set(std::string utf8);

  // Returns the clipboard's text as real UTF-8: this program's own text while
  // it owns the clipboard, else the owner's UTF8_STRING (or its STRING, read
  // as Latin-1). Throws TclError when the clipboard is empty, holds no text,
  // or its owner stops answering for five seconds.
  std::string get();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// Runs Tk's event loop until every main window is closed (Tk_MainLoop).
void main_loop();

template <class W>
W make(const Widget& parent, std::string_view name, std::initializer_list<Obj> options) {
  std::string path = parent.path() == "." ? "." + std::string(name) : parent.path() + "." + std::string(name);
  std::vector<Obj> argv{Obj(W::kind), Obj(path)};
  argv.insert(argv.end(), options.begin(), options.end());
  parent.interp().call(argv);
  return W(parent.interp(), std::move(path));
}

}  // namespace prevadel::tk
