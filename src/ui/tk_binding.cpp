#include "ui/tk_binding.h"

#include <tk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <exception>

#include "unicode/utf8.h"

namespace prevadel::tk {

namespace {

// An initialised Tcl_DString, freed on scope exit.
class DString {
 public:
  DString() { Tcl_DStringInit(&ds_); }
  ~DString() { Tcl_DStringFree(&ds_); }
  DString(const DString&) = delete;
  DString& operator=(const DString&) = delete;
  Tcl_DString* get() { return &ds_; }
  std::string_view view() { return {Tcl_DStringValue(&ds_), static_cast<size_t>(Tcl_DStringLength(&ds_))}; }

 private:
  Tcl_DString ds_;
};

// Tcl's "utf-8" encoding, looked up once; Tcl keeps it alive for the process.
Tcl_Encoding utf8_encoding() {
  static Tcl_Encoding enc = [] {
    Tcl_FindExecutable(nullptr);
    Tcl_Encoding e = Tcl_GetEncoding(nullptr, "utf-8");
    if (e == nullptr) throw TclError("Tcl has no utf-8 encoding");
    return e;
  }();
  return enc;
}

int checked_length(size_t n) {
  if (n > static_cast<size_t>(INT_MAX / 2)) throw TclError("text too long for Tcl");
  return static_cast<int>(n);
}

}  // namespace

// --- Conversions ------------------------------------------------------------

// Whether Tcl's internal form of `utf8` is the same bytes: valid UTF-8
// without NUL and without characters beyond the BMP (which Tcl 8.6 keeps as
// surrogate pairs).
bool same_in_tcl(std::string_view utf8) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* end = p + utf8.size();
  while (p < end) {
    if (*p < 0x80) {
      if (*p == 0) return false;
      ++p;
      continue;
    }
    if (*p >= 0xF0) return false;
    const int length = unicode::sequence_length(p, end);
    if (length <= 0) return false;
    p += length;
  }
  return true;
}

Tcl_Obj* new_string_obj(std::string_view utf8) {
  // Most texts (paths, labels) need no conversion: made directly.
  if (same_in_tcl(utf8)) return Tcl_NewStringObj(utf8.data(), checked_length(utf8.size()));
  DString ds;
  Tcl_ExternalToUtfDString(utf8_encoding(), utf8.data(), checked_length(utf8.size()), ds.get());
  std::string_view internal = ds.view();
  return Tcl_NewStringObj(internal.data(), checked_length(internal.size()));
}

std::string utf8_from_chars(const char* chars, int len) {
  if (chars == nullptr) return {};
  DString ds;
  Tcl_UtfToExternalDString(utf8_encoding(), chars, len, ds.get());
  return std::string(ds.view());
}

std::string utf8_from_obj(Tcl_Obj* obj) {
  if (obj == nullptr) return {};
  int len = 0;
  const char* chars = Tcl_GetStringFromObj(obj, &len);
  return utf8_from_chars(chars, len);
}

// --- Obj ------------------------------------------------------------------

Obj::Obj(Tcl_Obj* obj) : obj_(obj) {
  if (obj_) Tcl_IncrRefCount(obj_);
}
Obj::Obj(std::string_view utf8) : Obj(new_string_obj(utf8)) {}
Obj::Obj(const char* utf8) : Obj(std::string_view(utf8)) {}
Obj::Obj(const std::string& utf8) : Obj(std::string_view(utf8)) {}
Obj::Obj(int value) : Obj(Tcl_NewIntObj(value)) {}
Obj::Obj(const Obj& other) : Obj(other.obj_) {}
Obj::Obj(Obj&& other) noexcept : obj_(other.obj_) { other.obj_ = nullptr; }
Obj& Obj::operator=(Obj other) noexcept {
  std::swap(obj_, other.obj_);
  return *this;
}
Obj::~Obj() {
  if (obj_) Tcl_DecrRefCount(obj_);
}

namespace {

// The objects of `items` for the C API, an empty Obj as a fresh empty object.
std::vector<Tcl_Obj*> raw_objs(const Obj* items, std::size_t count) {
  std::vector<Tcl_Obj*> objs;
  objs.reserve(count);
  for (const Obj* o = items; o != items + count; ++o) objs.push_back(o->get() ? o->get() : Tcl_NewObj());
  return objs;
}

// A list made at its size in one step: appending to an empty list grows it
// element by element, which showed when the file list adds 50,000 rows.
Obj list_of(const Obj* items, std::size_t count) {
  std::vector<Tcl_Obj*> objs = raw_objs(items, count);
  return Obj(Tcl_NewListObj(checked_length(count), objs.data()));
}

}  // namespace

Obj Obj::list(const std::vector<Obj>& items) { return list_of(items.data(), items.size()); }
Obj Obj::bytes(std::string_view bytes) {
  return Obj(Tcl_NewByteArrayObj(reinterpret_cast<const unsigned char*>(bytes.data()), checked_length(bytes.size())));
}

Obj Obj::list(std::initializer_list<Obj> items) { return list_of(items.begin(), items.size()); }

std::string Obj::str() const { return utf8_from_obj(obj_); }

// --- Command ------------------------------------------------------------------

struct Command::Data {
  Tcl_Interp* interp = nullptr;
  Tcl_Command token = nullptr;  // null once Tcl has deleted the command
  std::string name;
  Callback fn;
  std::function<std::string(Words)> result_fn;  // set instead of fn for functions
};

namespace {

// Tcl owns one shared reference to the command's data; it goes when Tcl
// deletes the command (by Command's destructor or with the interpreter).
int command_proc(ClientData cd, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  auto data = *static_cast<std::shared_ptr<Command::Data>*>(cd);
  try {
    std::vector<std::string> words;
    words.reserve(objc > 0 ? objc - 1 : 0);
    for (int i = 1; i < objc; ++i) words.push_back(utf8_from_obj(objv[i]));
    Tcl_ResetResult(interp);
    if (data->result_fn) {
      Tcl_SetObjResult(interp, new_string_obj(data->result_fn(words)));
      return TCL_OK;
    }
    return data->fn(words) == Flow::stop ? TCL_BREAK : TCL_OK;
  } catch (const std::exception& e) {
    Tcl_SetObjResult(interp, new_string_obj(e.what()));
  } catch (...) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj("unknown C++ exception", -1));
  }
  return TCL_ERROR;
}

void command_deleted(ClientData cd) {
  auto* holder = static_cast<std::shared_ptr<Command::Data>*>(cd);
  (*holder)->token = nullptr;
  delete holder;
}

}  // namespace

Command& Command::operator=(Command&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::move(other.data_);
  }
  return *this;
}

Command::~Command() { release(); }

void Command::release() {
  if (data_ && data_->token) Tcl_DeleteCommandFromToken(data_->interp, data_->token);
  data_.reset();
}

Obj Command::script(std::initializer_list<std::string_view> percent_fields) const {
  if (!data_) throw TclError("empty command");
  std::vector<Obj> words{Obj(data_->name)};
  for (std::string_view f : percent_fields) words.emplace_back(f);
  return Obj::list(words);
}

// --- Widget -----------------------------------------------------------------

Obj Widget::call(std::initializer_list<Obj> args) const {
  std::vector<Obj> argv{Obj(path_)};
  argv.insert(argv.end(), args.begin(), args.end());
  return interp_->call(argv);
}

void Widget::configure(std::initializer_list<Obj> options) const {
  std::vector<Obj> argv{Obj(path_), Obj("configure")};
  argv.insert(argv.end(), options.begin(), options.end());
  interp_->call(argv);
}

Obj Widget::cget(std::string_view option) const { return call({"cget", option}); }

void Widget::grid(std::initializer_list<Obj> options) const {
  std::vector<Obj> argv{Obj("grid"), Obj(path_)};
  argv.insert(argv.end(), options.begin(), options.end());
  interp_->call(argv);
}

void Widget::grid_rowconfigure(int row, std::initializer_list<Obj> options) const {
  std::vector<Obj> argv{Obj("grid"), Obj("rowconfigure"), Obj(path_), Obj(row)};
  argv.insert(argv.end(), options.begin(), options.end());
  interp_->call(argv);
}

void Widget::grid_columnconfigure(int column, std::initializer_list<Obj> options) const {
  std::vector<Obj> argv{Obj("grid"), Obj("columnconfigure"), Obj(path_), Obj(column)};
  argv.insert(argv.end(), options.begin(), options.end());
  interp_->call(argv);
}

void Widget::bind(std::string_view sequence, const Command& command,
                  std::initializer_list<std::string_view> percent_fields) const {
  interp_->call({"bind", *this, sequence, command.script(percent_fields)});
}

void Widget::focus() const { interp_->call({"focus", *this}); }

void Widget::event_generate(std::string_view sequence, std::initializer_list<Obj> options) const {
  std::vector<Obj> argv{Obj("event"), Obj("generate"), Obj(path_), Obj(sequence)};
  argv.insert(argv.end(), options.begin(), options.end());
  interp_->call(argv);
}

std::string Widget::widget_class() const { return interp_->call({"winfo", "class", *this}).str(); }

std::string Text::get_all() const { return call({"get", "1.0", "end-1c"}).str(); }

void Text::set_all(std::string_view text) const {
  call({"delete", "1.0", "end"});
  call({"insert", "1.0", text});
}

void Text::append(std::string_view text) const {
  call({"insert", "end", text});
  call({"see", "end"});
}

std::vector<TextIndex> text_indices(std::string_view utf8, std::span<const std::size_t> offsets) {
  // Tk counts the units of Tcl_UniChar: with 16-bit ones (TCL_UTF_MAX 3) a
  // character beyond the BMP is a surrogate pair, two columns.
  constexpr int ASTRAL_COLUMNS = TCL_UTF_MAX > 3 ? 1 : 2;
  std::vector<TextIndex> out;
  out.reserve(offsets.size());
  TextIndex at;
  std::size_t pos = 0;
  for (std::size_t offset : offsets) {
    offset = std::min(offset, utf8.size());
    for (; pos < offset; ++pos) {
      const unsigned char b = static_cast<unsigned char>(utf8[pos]);
      if (b == '\n') {
        ++at.line;
        at.column = 0;
      } else if (b < 0x80 || b >= 0xC0) {  // a character's first byte
        at.column += b >= 0xF0 ? ASTRAL_COLUMNS : 1;
      }
    }
    out.push_back(at);
  }
  return out;
}

void Text::tag_add_ranges(std::string_view tag, const std::vector<TextIndex>& pairs) const {
  if (pairs.empty()) return;
  std::vector<Obj> argv{Obj(path_), Obj("tag"), Obj("add"), Obj(tag)};
  argv.reserve(argv.size() + pairs.size());
  for (const TextIndex& i : pairs) argv.emplace_back(std::to_string(i.line) + "." + std::to_string(i.column));
  interp_->call(argv);
}

Scrollbar make_vertical_scrollbar(const Widget& parent, std::string_view name, const Widget& scrolled) {
  auto sb = make<Scrollbar>(parent, name, {"-orient", "vertical"});
  sb.configure({"-command", Obj::list({scrolled, "yview"})});
  scrolled.configure({"-yscrollcommand", Obj::list({sb, "set"})});
  return sb;
}

// --- Vars -------------------------------------------------------------------

Var::Var(Interp& interp, std::string_view field, Obj initial)
    : interp_(&interp), name_("::" + interp.unique_name("prevadel_" + std::string(field) + "_")) {
  set_obj(initial);
}

Obj Var::get_obj() const {
  Tcl_Obj* v = Tcl_ObjGetVar2(interp_->raw(), name_.get(), nullptr, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
  if (v == nullptr) throw TclError(utf8_from_obj(Tcl_GetObjResult(interp_->raw())));
  return Obj(v);
}

void Var::set_obj(const Obj& value) const {
  if (Tcl_ObjSetVar2(interp_->raw(), name_.get(), nullptr, value.get(), TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG) ==
      nullptr)
    throw TclError(utf8_from_obj(Tcl_GetObjResult(interp_->raw())));
}

StringVar::StringVar(Interp& interp, std::string_view field, std::string_view initial)
    : Var(interp, field, Obj(initial)) {}
std::string StringVar::get() const { return get_obj().str(); }
void StringVar::set(std::string_view value) const { set_obj(Obj(value)); }

BoolVar::BoolVar(Interp& interp, std::string_view field, bool initial) : Var(interp, field, Obj(initial ? 1 : 0)) {}
bool BoolVar::get() const {
  int b = 0;
  Obj v = get_obj();
  if (Tcl_GetBooleanFromObj(nullptr, v.get(), &b) != TCL_OK) return false;
  return b != 0;
}
void BoolVar::set(bool value) const { set_obj(Obj(value ? 1 : 0)); }

// --- Interp -------------------------------------------------------------------

Interp::Interp(std::string_view app_name) {
  utf8_encoding();
  interp_ = Tcl_CreateInterp();
  // Tk names the application, and its main window's class, after argv0.
  if (!app_name.empty()) Tcl_SetVar2Ex(interp_, "argv0", nullptr, new_string_obj(app_name), TCL_GLOBAL_ONLY);
  if (Tcl_Init(interp_) != TCL_OK || Tk_Init(interp_) != TCL_OK) {
    std::string msg = utf8_from_obj(Tcl_GetObjResult(interp_));
    Tcl_DeleteInterp(interp_);
    interp_ = nullptr;
    throw TclError("Tcl/Tk could not start: " + msg);
  }
  // A failure that a handler did not catch ends that handler only; it is
  // reported on stderr instead of Tk's error dialog.
  bgerror_ = command([this](Words w) {
    std::string msg = w.empty() ? std::string() : w[0];
    background_errors_.push_back(msg);
    std::fprintf(stderr, "prevadel: %s\n", msg.c_str());
    return Flow::go_on;
  });
  call({"interp", "bgerror", "", bgerror_.script()});
}

Interp::~Interp() {
  if (!interp_) return;
  Tcl_Preserve(interp_);
  // Destroy the main window first so Tk tears its widgets down in order.
  Tcl_Obj* argv[] = {Tcl_NewStringObj("destroy", -1), Tcl_NewStringObj(".", -1)};
  for (Tcl_Obj* o : argv) Tcl_IncrRefCount(o);
  Tcl_EvalObjv(interp_, 2, argv, TCL_EVAL_GLOBAL);
  for (Tcl_Obj* o : argv) Tcl_DecrRefCount(o);
  bgerror_ = Command();
  Tcl_DeleteInterp(interp_);
  Tcl_Release(interp_);
}

Obj Interp::eval(int objc, Tcl_Obj* const objv[]) {
  int code = Tcl_EvalObjv(interp_, objc, const_cast<Tcl_Obj**>(objv), TCL_EVAL_GLOBAL);
  Obj result(Tcl_GetObjResult(interp_));
  Tcl_ResetResult(interp_);
  if (code == TCL_ERROR) throw TclError(result.str());
  return result;
}

Obj Interp::call(const std::vector<Obj>& argv) {
  std::vector<Tcl_Obj*> objv = raw_objs(argv.data(), argv.size());
  // Hold a reference to each word for the call (an empty Obj gave a fresh one).
  for (Tcl_Obj* o : objv) Tcl_IncrRefCount(o);
  try {
    Obj r = eval(static_cast<int>(objv.size()), objv.data());
    for (Tcl_Obj* o : objv) Tcl_DecrRefCount(o);
    return r;
  } catch (...) {
    for (Tcl_Obj* o : objv) Tcl_DecrRefCount(o);
    throw;
  }
}

Obj Interp::call(std::initializer_list<Obj> argv) { return call(std::vector<Obj>(argv)); }

void Treeview::append_rows(std::span<const std::string> first_values, const Obj& second,
                           const std::function<void(std::size_t)>& appended) const {
  Tcl_Interp* ip = interp_->raw();
  Tcl_CmdInfo info{};
  if (Tcl_GetCommandInfo(ip, path_.c_str(), &info) == 0 || info.objProc == nullptr) {
    throw TclError("invalid command name \"" + path_ + "\"");
  }
  const Obj words[] = {Obj(path_), Obj("insert"), Obj(""), Obj("end"), Obj("-values")};
  Tcl_Obj* objv[6];
  for (int i = 0; i < 5; ++i) objv[i] = words[i].get();
  for (std::size_t i = 0; i < first_values.size(); ++i) {
    const Obj values = Obj::list({Obj(first_values[i]), second});
    objv[5] = values.get();
    const int code = info.objProc(info.objClientData, ip, 6, objv);
    if (code != TCL_OK) {
      std::string message = utf8_from_obj(Tcl_GetObjResult(ip));
      Tcl_ResetResult(ip);
      throw TclError(message);
    }
    Tcl_ResetResult(ip);
    appended(i);
  }
}

Command Interp::command(Callback fn) {
  auto data = std::make_shared<Command::Data>();
  data->interp = interp_;
  data->name = "::" + unique_name("prevadel_cmd");
  data->fn = std::move(fn);
  auto* holder = new std::shared_ptr<Command::Data>(data);
  data->token = Tcl_CreateObjCommand(interp_, data->name.c_str(), command_proc, holder, command_deleted);
  return Command(std::move(data));
}

Command Interp::command(std::function<void()> fn) {
  return command([fn = std::move(fn)](Words) {
    fn();
    return Flow::go_on;
  });
}

Command Interp::function(std::function<std::string(Words)> fn) {
  Command c = command(Callback());
  c.data_->result_fn = std::move(fn);
  return c;
}

std::vector<Obj> Interp::list_elements(const Obj& list) {
  int n = 0;
  Tcl_Obj** items = nullptr;
  if (Tcl_ListObjGetElements(interp_, list.get(), &n, &items) != TCL_OK)
    throw TclError(utf8_from_obj(Tcl_GetObjResult(interp_)));
  return std::vector<Obj>(items, items + n);
}

void Interp::update() { call({"update"}); }

// --- UiThreadQueue ------------------------------------------------------------

struct UiThreadQueue::State {
  Tcl_Interp* interp = nullptr;
  Tcl_ThreadId thread = nullptr;
  std::mutex mutex;
  std::deque<std::function<void()>> waiting;  // under mutex
  bool event_queued = false;                  // Tcl thread only: an event will run `waiting`

  bool has_work() {
    std::lock_guard lock(mutex);
    return !waiting.empty();
  }
};

namespace {

// The Tcl event that runs a queue's closures; Tcl frees it with ckfree.
struct QueueEvent {
  Tcl_Event header;
  UiThreadQueue::State* state;
};

// How long one event runs closures before the notifier is asked for other
// events (repaints, input, timers) again.
constexpr std::chrono::milliseconds DRAIN_SLICE{8};

// The queue's closures run with window and file events (Tk_MainLoop, update,
// vwait); a loop that asks only for idle or timer events leaves them waiting.
bool serves(int flags) { return (flags & (TCL_WINDOW_EVENTS | TCL_FILE_EVENTS)) != 0; }

int run_queue_event(Tcl_Event* event, int flags) {
  if (!serves(flags)) return 0;
  UiThreadQueue::State& state = *reinterpret_cast<QueueEvent*>(event)->state;
  state.event_queued = false;
  const auto start = std::chrono::steady_clock::now();
  do {
    std::function<void()> fn;
    {
      std::lock_guard lock(state.mutex);
      if (state.waiting.empty()) break;
      fn = std::move(state.waiting.front());
      state.waiting.pop_front();
    }
    try {
      fn();
    } catch (const std::exception& e) {
      Tcl_SetObjResult(state.interp, new_string_obj(e.what()));
      Tcl_BackgroundException(state.interp, TCL_ERROR);
    }
  } while (std::chrono::steady_clock::now() - start < DRAIN_SLICE);
  // What is left waits for the next round of the notifier (check_queue).
  return 1;
}

// The event source's two steps in each round of the notifier on the
// interpreter's thread: with closures waiting, the round does not block, and
// one event to run them is queued beside the window events found in the same
// round, so neither side can starve the other.
void setup_queue(ClientData data, int flags) {
  auto* state = static_cast<UiThreadQueue::State*>(data);
  if (!serves(flags) || !state->has_work()) return;
  Tcl_Time no_wait = {0, 0};
  Tcl_SetMaxBlockTime(&no_wait);
}

void check_queue(ClientData data, int flags) {
  auto* state = static_cast<UiThreadQueue::State*>(data);
  if (!serves(flags) || state->event_queued || !state->has_work()) return;
  auto* event = static_cast<QueueEvent*>(static_cast<void*>(ckalloc(sizeof(QueueEvent))));
  event->header.proc = run_queue_event;
  event->header.nextPtr = nullptr;
  event->state = state;
  state->event_queued = true;
  Tcl_QueueEvent(&event->header, TCL_QUEUE_TAIL);
}

int is_event_of(Tcl_Event* event, ClientData state) {
  return event->proc == run_queue_event && reinterpret_cast<QueueEvent*>(event)->state == state;
}

}  // namespace

UiThreadQueue::UiThreadQueue(Interp& interp) : state_(std::make_unique<State>()) {
  state_->interp = interp.raw();
  state_->thread = Tcl_GetCurrentThread();
  Tcl_CreateEventSource(setup_queue, check_queue, state_.get());
}

UiThreadQueue::~UiThreadQueue() {
  Tcl_DeleteEventSource(setup_queue, check_queue, state_.get());
  Tcl_DeleteEvents(is_event_of, state_.get());
}

void UiThreadQueue::post(std::function<void()> fn) {
  {
    std::lock_guard lock(state_->mutex);
    state_->waiting.push_back(std::move(fn));
  }
  // Wakes the notifier of the interpreter's thread from its wait; the event
  // source finds the closure in that round.
  Tcl_ThreadAlert(state_->thread);
}

void main_loop() { Tk_MainLoop(); }

std::string Interp::unique_name(std::string_view prefix) { return std::string(prefix) + std::to_string(++counter_); }

}  // namespace prevadel::tk
