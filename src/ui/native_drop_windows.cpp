// The native drop target on Windows: the shell's WM_DROPFILES on Tk's window.
//
// Tk draws each toplevel in a client window (`winfo id`) inside a frame
// window (`wm frame`) that Tk may re-create; the client window lives as long
// as the toplevel and every widget's window lies inside it, so a drop on any
// widget reaches it. DragAcceptFiles marks it as a target; its window
// procedure is subclassed to read WM_DROPFILES and hands every other message
// to Tk's own procedure.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include "platform/platform.h"
#include "ui/native_drop.h"

namespace prevadel {

namespace {

constexpr const wchar_t* TARGET_PROPERTY = L"prevadel.native-drop";

[[noreturn]] void throw_system(const char* what) {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

// Returns the paths of `drop` as UTF-8, through the path conversion pair.
std::vector<std::string> dropped_paths(HDROP drop) {
  std::vector<std::string> paths;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    const UINT length = DragQueryFileW(drop, i, nullptr, 0);
    std::wstring name(length + 1, L'\0');
    const UINT got = DragQueryFileW(drop, i, name.data(), length + 1);
    name.resize(got);
    if (!name.empty()) paths.push_back(path_to_utf8(std::filesystem::path(name)));
  }
  return paths;
}

}  // namespace

struct NativeDropTarget::Impl {
  HWND window = nullptr;
  WNDPROC tk_procedure = nullptr;
  std::function<void(const NativeDrop&)> handler;

  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = static_cast<Impl*>(GetPropW(window, TARGET_PROPERTY));
    if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    if (message == WM_DROPFILES) {
      const HDROP drop = reinterpret_cast<HDROP>(wparam);
      NativeDrop event;
      POINT point{};
      DragQueryPoint(drop, &point);  // in the client area of the window it reached
      ClientToScreen(window, &point);
      event.screen_x = point.x;
      event.screen_y = point.y;
      event.paths = dropped_paths(drop);
      // The shell's memory is given back before the handler runs (a handler
      // may open a dialog and wait).
      DragFinish(drop);
      try {
        self->handler(event);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "prevadel: a drop failed: %s\n", e.what());
      }
      return 0;
    }
    return CallWindowProcW(self->tk_procedure, window, message, wparam, lparam);
  }
};

bool native_drop_available() { return true; }

NativeDropTarget::NativeDropTarget(const tk::Widget& toplevel, std::function<void(const NativeDrop&)> handler)
    : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  // `winfo id` makes the window exist and names it in hexadecimal.
  const std::string id = toplevel.interp().call({"winfo", "id", toplevel}).str();
  impl_->window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::strtoull(id.c_str(), nullptr, 16)));
  if (impl_->window == nullptr || !IsWindow(impl_->window)) {
    throw std::runtime_error("no native window for " + toplevel.path() + " (" + id + ")");
  }
  if (!SetPropW(impl_->window, TARGET_PROPERTY, impl_.get())) throw_system("SetPropW");
  SetLastError(ERROR_SUCCESS);
  impl_->tk_procedure = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(impl_->window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Impl::procedure)));
  if (impl_->tk_procedure == nullptr && GetLastError() != ERROR_SUCCESS) {
    RemovePropW(impl_->window, TARGET_PROPERTY);
    throw_system("SetWindowLongPtrW");
  }
  DragAcceptFiles(impl_->window, TRUE);
}

NativeDropTarget::~NativeDropTarget() {
  if (!IsWindow(impl_->window)) return;  // Tk destroyed it already
  DragAcceptFiles(impl_->window, FALSE);
  // Tk's procedure goes back only while ours is still the one installed.
  if (GetWindowLongPtrW(impl_->window, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&Impl::procedure)) {
    SetWindowLongPtrW(impl_->window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(impl_->tk_procedure));
  }
  RemovePropW(impl_->window, TARGET_PROPERTY);
}

}  // namespace prevadel
