// A drag source in its own process, as a file manager is one: drags a
// text/uri-list over XDND (version 5) to the point (x, y) of the root window
// and drops it there.
//
//   xdnd_drag_source X Y URI_LIST
//
// Finds the XdndAware window under the point, sends XdndEnter and
// XdndPosition, and drops when the target accepts (XdndStatus), serving the
// XdndSelection as text/uri-list until XdndFinished. Prints "refused" when the
// target's XdndStatus refuses the drop, else the action XdndFinished names
// ("XdndActionCopy"; "None" for a drop the target failed). Exits 0 in these
// cases, 1 on a protocol failure or after 20 s.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/select.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr long XDND_VERSION = 5;

struct Atoms {
  Atom aware, enter, position, status, leave, drop, finished, selection, action_copy, uri_list;
  explicit Atoms(Display* d)
      : aware(XInternAtom(d, "XdndAware", False)),
        enter(XInternAtom(d, "XdndEnter", False)),
        position(XInternAtom(d, "XdndPosition", False)),
        status(XInternAtom(d, "XdndStatus", False)),
        leave(XInternAtom(d, "XdndLeave", False)),
        drop(XInternAtom(d, "XdndDrop", False)),
        finished(XInternAtom(d, "XdndFinished", False)),
        selection(XInternAtom(d, "XdndSelection", False)),
        action_copy(XInternAtom(d, "XdndActionCopy", False)),
        uri_list(XInternAtom(d, "text/uri-list", False)) {}
};

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "xdnd_drag_source: %s\n", what);
  std::exit(1);
}

bool is_aware(Display* d, const Atoms& a, Window w) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, a.aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data) != Success)
    return false;
  const bool aware = type == XA_ATOM && count == 1;
  if (data) XFree(data);
  return aware;
}

// The outermost XdndAware window under the root point (x, y), as a source
// finds its target while the pointer moves; None when there is none.
Window find_target(Display* d, const Atoms& a, Window root, int x, int y) {
  Window w = root;
  for (;;) {
    int wx = 0, wy = 0;
    Window child = None;
    if (!XTranslateCoordinates(d, root, w, x, y, &wx, &wy, &child)) return None;
    
    if (w != root && is_aware(d, a, w)) return w;
    if (child == None) return None;
    w = child;
  }
}

void send(Display* d, Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.display = d;
  e.xclient.window = target;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  if (!XSendEvent(d, target, False, NoEventMask, &e)) fail("XSendEvent failed");
  XFlush(d);
}

// A server timestamp: the time of a property change on our own window.
Time server_time(Display* d, Window w) {
  const Atom stamp = XInternAtom(d, "PREVADEL_TIMESTAMP", False);
  XChangeProperty(d, w, stamp, XA_STRING, 8, PropModeReplace, nullptr, 0);
  XEvent e;
  XWindowEvent(d, w, PropertyChangeMask, &e);
  return e.xproperty.time;
}

// Waits for the next event, at most until `deadline`; fails beyond it.
void next_event(Display* d, XEvent& e, std::chrono::steady_clock::time_point deadline) {
  while (!XPending(d)) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) fail("no answer from the target in time");
    const int fd = ConnectionNumber(d);
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(fd, &fds);
    timeval tv{0, 50000};
    select(fd + 1, &fds, nullptr, nullptr, &tv);
  }
  XNextEvent(d, &e);
}

// Answers a request for the XdndSelection: the uri-list as text/uri-list,
// anything else refused.
void serve(Display* d, const Atoms& a, const XSelectionRequestEvent& req, const std::string& uris) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = d;
  reply.xselection.requestor = req.requestor;
  reply.xselection.selection = req.selection;
  reply.xselection.target = req.target;
  reply.xselection.time = req.time;
  reply.xselection.property = None;
  if (req.selection == a.selection && req.target == a.uri_list) {
    const Atom property = req.property != None ? req.property : req.target;
    XChangeProperty(d, req.requestor, property, a.uri_list, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(uris.data()), static_cast<int>(uris.size()));
    reply.xselection.property = property;
  }
  XSendEvent(d, req.requestor, False, NoEventMask, &reply);
  XFlush(d);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: xdnd_drag_source X Y URI_LIST\n");
    return 2;
  }
  const int x = std::atoi(argv[1]);
  const int y = std::atoi(argv[2]);
  const std::string uris = argv[3];
  Display* d = XOpenDisplay(nullptr);
  if (!d) fail("cannot open the display");
  const Atoms a(d);
  const Window root = DefaultRootWindow(d);
  const Window source = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(d, source, PropertyChangeMask);
  const Time time = server_time(d, source);
  const Window target = find_target(d, a, root, x, y);
  if (target == None) fail("no XdndAware window under the point");
  XSetSelectionOwner(d, a.selection, source, time);
  if (XGetSelectionOwner(d, a.selection) != source) fail("cannot own the XdndSelection");

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  send(d, target, a.enter, static_cast<long>(source), XDND_VERSION << 24, static_cast<long>(a.uri_list), 0, 0);
  send(d, target, a.position, static_cast<long>(source), 0, (static_cast<long>(x) << 16) | y, static_cast<long>(time),
       static_cast<long>(a.action_copy));
  bool dropped = false;
  for (;;) {
    XEvent e;
    next_event(d, e, deadline);
    if (e.type == SelectionRequest) {
      serve(d, a, e.xselectionrequest, uris);
    } else if (e.type == ClientMessage && e.xclient.message_type == a.status && !dropped) {
      if (!(e.xclient.data.l[1] & 1)) {
        send(d, target, a.leave, static_cast<long>(source), 0, 0, 0, 0);
        std::puts("refused");
        break;
      }
      send(d, target, a.drop, static_cast<long>(source), 0, static_cast<long>(time), 0, 0);
      dropped = true;
    } else if (e.type == ClientMessage && e.xclient.message_type == a.finished) {
      // The action, not the "accepted" flag of l[1]: tkdnd 2.6 sets bit 1 of
      // it where the protocol has bit 0.
      const Atom action = static_cast<Atom>(e.xclient.data.l[2]);
      char* name = action != None ? XGetAtomName(d, action) : nullptr;
      std::puts(name ? name : "None");
      if (name) XFree(name);
      break;
    }
  }
  XDestroyWindow(d, source);
  XCloseDisplay(d);
  return 0;
}
