// The system clipboard, part of the binding layer (tk_binding.h).
//
// Serving: Tk_OwnSelection and Tk_CreateSelHandler with handlers that copy
// our real UTF-8 bytes. Tk puts a reply under 4000 bytes of UTF8_STRING on the
// requestor's property untouched, and converts the chunks of a longer (INCR)
// reply with Tcl's "utf-8" encoding, which writes real UTF-8 as real UTF-8.
// Receiving: Tk_GetSelection reads at most 400 KB in one property and hands
// UTF8_STRING on without decoding it, so the request goes from a window of
// our own, and Tk's event loop brings its SelectionNotify and PropertyNotify
// events to a generic handler here (ICCCM 2.4 and 2.5, INCR included).
#include <tk.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <string>

#include "ui/tk_binding.h"
#include "unicode/utf8.h"

namespace prevadel::tk {

struct Clipboard::State {
  Tcl_Interp* interp = nullptr;
  Tk_Window main = nullptr;
  Display* display = nullptr;
  Atom clipboard = None, utf8_string = None, text = None, incr = None, property = None;

  // What we serve while we own the clipboard.
  std::string served;
  bool owned = false;

  // One receiving transfer at a time (the event loop may run inside it).
  Window requestor = None;
  bool receiving = false;
  bool done = false;
  bool incremental = false;
  Atom target = None;
  Atom received_type = None;
  std::string received;
  std::string failure;
  int idle_ticks = 0;
  Tcl_TimerToken timer = nullptr;
};

namespace {

// Copies up to `max_bytes` of the served text from `offset`; Tk asks again
// from where a short or full chunk ended.
int serve(ClientData data, int offset, char* buffer, int max_bytes) {
  auto* s = static_cast<Clipboard::State*>(data);
  if (offset < 0 || static_cast<size_t>(offset) >= s->served.size()) return 0;
  size_t n = std::min(static_cast<size_t>(max_bytes), s->served.size() - static_cast<size_t>(offset));
  s->served.copy(buffer, n, static_cast<size_t>(offset));
  return static_cast<int>(n);
}

void lost(ClientData data) {
  auto* s = static_cast<Clipboard::State*>(data);
  s->owned = false;
  s->served.clear();
  s->served.shrink_to_fit();
}

// Reads the whole of `property` on the requestor (any size, in 4 MB steps)
// and deletes it. Returns false when it is missing.
bool read_property(Clipboard::State* s, Atom& type, std::string& out) {
  constexpr long step = 1 << 20;  // in 32-bit units
  long offset = 0;
  for (;;) {
    Atom actual = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(s->display, s->requestor, s->property, offset, step, False, AnyPropertyType, &actual,
                           &format, &items, &after, &data) != Success) {
      return false;
    }
    if (actual == None) {
      if (data) XFree(data);
      return false;
    }
    type = actual;
    // Text comes in 8-bit items; the INCR announcement is one 32-bit size,
    // which is not needed.
    if (format == 8) out.append(reinterpret_cast<const char*>(data), items);
    if (data) XFree(data);
    if (after == 0) break;
    // Offsets count 32-bit units; a step that leaves more is a whole number.
    offset += static_cast<long>(format == 8 ? items / 4 : format == 16 ? items / 2 : items);
  }
  XDeleteProperty(s->display, s->requestor, s->property);
  return true;
}

int on_event(ClientData data, XEvent* event) {
  auto* s = static_cast<Clipboard::State*>(data);
  if (!s->receiving || event->xany.display != s->display || event->xany.window != s->requestor) return 0;
  if (event->type == SelectionNotify) {
    s->idle_ticks = 0;
    if (event->xselection.property == None) {
      s->failure = "no text on the clipboard";
      s->done = true;
      return 1;
    }
    Atom type = None;
    std::string chunk;
    if (!read_property(s, type, chunk)) {
      s->failure = "the clipboard's owner gave no data";
      s->done = true;
    } else if (type == s->incr) {
      // The owner now writes the text piece by piece, each after we delete.
      s->incremental = true;
    } else {
      s->received_type = type;
      s->received = std::move(chunk);
      s->done = true;
    }
    return 1;
  }
  if (event->type == PropertyNotify && s->incremental && event->xproperty.atom == s->property &&
      event->xproperty.state == PropertyNewValue) {
    s->idle_ticks = 0;
    Atom type = None;
    std::string chunk;
    if (!read_property(s, type, chunk)) return 1;
    if (chunk.empty()) {
      s->done = true;  // the zero-length piece ends the transfer
    } else {
      s->received_type = type;
      s->received += chunk;
    }
    return 1;
  }
  return 0;
}

// Once a second while receiving: five seconds without an event end the wait.
void tick(ClientData data) {
  auto* s = static_cast<Clipboard::State*>(data);
  s->timer = nullptr;
  if (!s->receiving || s->done) return;
  if (++s->idle_ticks >= 5) {
    s->failure = "the clipboard's owner did not answer";
    s->done = true;
    return;
  }
  s->timer = Tcl_CreateTimerHandler(1000, tick, s);
}

// Returns the code point of the surrogate pair written as two 3-byte
// sequences (CESU-8, as Tk's own clipboard and Java programs serve characters
// beyond the BMP) at `p`, or 0 when there is none.
char32_t cesu_pair(const unsigned char* p, const unsigned char* end) {
  if (end - p < 6 || p[0] != 0xED || (p[1] & 0xF0) != 0xA0 || (p[2] & 0xC0) != 0x80 || p[3] != 0xED ||
      (p[4] & 0xF0) != 0xB0 || (p[5] & 0xC0) != 0x80)
    return 0;
  const char32_t high = 0xD000 | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
  const char32_t low = 0xD000 | (char32_t(p[4] & 0x3F) << 6) | (p[5] & 0x3F);
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Returns `bytes` as valid UTF-8: a surrogate pair in CESU-8 becomes its
// character, and each byte that starts no well-formed sequence becomes
// U+FFFD. Text from another program is data of any shape.
std::string valid_utf8(std::string bytes) {
  const unsigned char* p = unicode::bytes(bytes);
  const unsigned char* end = p + bytes.size();
  const unsigned char* q = p;
  while (q < end && unicode::sequence_length(q, end) > 0) q += unicode::sequence_length(q, end);
  if (q == end) return bytes;
  std::string out(reinterpret_cast<const char*>(p), static_cast<size_t>(q - p));
  while (q < end) {
    if (char32_t pair = cesu_pair(q, end)) {
      unicode::append(out, pair);
      q += 6;
      continue;
    }
    char32_t cp = 0;
    q += unicode::decode(q, end, cp);
    unicode::append(out, cp == unicode::INVALID_BYTE ? U'\uFFFD' : cp);
  }
  return out;
}

std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

Clipboard::Clipboard(Interp& interp) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.interp = interp.raw();
  s.main = Tk_MainWindow(s.interp);
  if (s.main == nullptr) throw TclError("no main window for the clipboard");
  Tk_MakeWindowExist(s.main);
  s.display = Tk_Display(s.main);
  s.clipboard = Tk_InternAtom(s.main, "CLIPBOARD");
  s.utf8_string = Tk_InternAtom(s.main, "UTF8_STRING");
  s.text = Tk_InternAtom(s.main, "TEXT");
  s.incr = Tk_InternAtom(s.main, "INCR");
  s.property = Tk_InternAtom(s.main, "PREVADEL_CLIPBOARD");
  // The requestor window: ours alone, so Tk never changes its event mask.
  s.requestor = XCreateSimpleWindow(s.display, RootWindow(s.display, Tk_ScreenNumber(s.main)), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(s.display, s.requestor, PropertyChangeMask);
  Tk_CreateGenericHandler(on_event, &s);
}

Clipboard::~Clipboard() {
  State& s = *state_;
  Tk_DeleteGenericHandler(on_event, &s);
  if (s.owned && s.main) {
    Tk_DeleteSelHandler(s.main, s.clipboard, s.utf8_string);
    Tk_DeleteSelHandler(s.main, s.clipboard, s.text);
    Tk_DeleteSelHandler(s.main, s.clipboard, XA_STRING);
  }
  if (s.requestor != None) XDestroyWindow(s.display, s.requestor);
}

void Clipboard::set(std::string utf8) {
  State& s = *state_;
  s.served = std::move(utf8);
  // Owning (again) drops every handler of the clipboard, Tk's own included.
  Tk_OwnSelection(s.main, s.clipboard, lost, &s);
  s.owned = true;
  Tk_CreateSelHandler(s.main, s.clipboard, s.utf8_string, serve, &s, s.utf8_string);
  Tk_CreateSelHandler(s.main, s.clipboard, s.text, serve, &s, s.utf8_string);
  Tk_CreateSelHandler(s.main, s.clipboard, XA_STRING, serve, &s, XA_STRING);
  XFlush(s.display);
}

std::string Clipboard::get() {
  State& s = *state_;
  if (s.owned) return s.served;
  if (s.receiving) throw TclError("the clipboard is being read already");
  for (Atom target : {s.utf8_string, static_cast<Atom>(XA_STRING)}) {
    s.receiving = true;
    s.done = false;
    s.incremental = false;
    s.target = target;
    s.received.clear();
    s.received_type = None;
    s.failure.clear();
    s.idle_ticks = 0;
    XDeleteProperty(s.display, s.requestor, s.property);
    XConvertSelection(s.display, s.clipboard, target, s.property, s.requestor, CurrentTime);
    XFlush(s.display);
    s.timer = Tcl_CreateTimerHandler(1000, tick, &s);
    while (!s.done) Tcl_DoOneEvent(0);
    if (s.timer) Tcl_DeleteTimerHandler(s.timer);
    s.timer = nullptr;
    s.receiving = false;
    if (s.failure.empty()) {
      std::string text = std::move(s.received);
      s.received = std::string();
      if (s.received_type == XA_STRING) return latin1_to_utf8(text);
      return valid_utf8(std::move(text));
    }
    if (s.failure != "no text on the clipboard") break;
  }
  throw TclError(s.failure);
}

}  // namespace prevadel::tk
