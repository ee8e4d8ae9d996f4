// Another program on the Windows clipboard, for the window's clipboard tests:
//   clipboard_peer get   writes the clipboard's CF_UNICODETEXT to standard
//                        output as UTF-8 (exit 1 when it holds no text)
//   clipboard_peer set   puts standard input (UTF-8) on the clipboard as
//                        CF_UNICODETEXT and leaves it there
// Exit 2 on any failure, with its reason on standard error.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

namespace {

int fail(const char* what) {
  std::fprintf(stderr, "clipboard_peer: %s failed (error %lu)\n", what, GetLastError());
  return 2;
}

// Opens the clipboard for `owner`, waiting while another program has it open.
bool open_clipboard(HWND owner) {
  for (int i = 0; i < 500; ++i) {
    if (OpenClipboard(owner)) return true;
    Sleep(10);
  }
  return false;
}

int get() {
  if (!open_clipboard(nullptr)) return fail("OpenClipboard");
  // The owner renders text it offered late (Tk does) while we wait here.
  const HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (data == nullptr) {
    CloseClipboard();
    std::fprintf(stderr, "clipboard_peer: no text on the clipboard\n");
    return 1;
  }
  const auto* wide = static_cast<const wchar_t*>(GlobalLock(data));
  // The text ends at its NUL, and never past the block.
  const std::size_t capacity = GlobalSize(data) / sizeof(wchar_t);
  std::size_t length = 0;
  while (length < capacity && wide[length] != L'\0') ++length;
  std::string utf8;
  if (length > 0) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(n));
    WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), utf8.data(), n, nullptr, nullptr);
  }
  GlobalUnlock(data);
  CloseClipboard();
  _setmode(_fileno(stdout), _O_BINARY);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : fail("writing standard output");
}

int set() {
  _setmode(_fileno(stdin), _O_BINARY);
  const std::string utf8((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  const int n = utf8.empty() ? 0
                             : MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                                   static_cast<int>(utf8.size()), nullptr, 0);
  if (!utf8.empty() && n <= 0) return fail("reading UTF-8");
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (static_cast<std::size_t>(n) + 1) * sizeof(wchar_t));
  if (block == nullptr) return fail("GlobalAlloc");
  auto* wide = static_cast<wchar_t*>(GlobalLock(block));
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide, n);
  wide[n] = L'\0';
  GlobalUnlock(block);
  // EmptyClipboard makes the opener's window the owner; without a window
  // the owner would be nobody and SetClipboardData would fail.
  const HWND owner = CreateWindowExW(0, L"STATIC", L"clipboard_peer", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
  if (owner == nullptr) return fail("CreateWindowExW");
  if (!open_clipboard(owner)) return fail("OpenClipboard");
  if (!EmptyClipboard()) return fail("EmptyClipboard");
  if (SetClipboardData(CF_UNICODETEXT, block) == nullptr) return fail("SetClipboardData");
  CloseClipboard();  // the clipboard owns the block from here on
  DestroyWindow(owner);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "get") == 0) return get();
  if (argc == 2 && std::strcmp(argv[1], "set") == 0) return set();
  std::fprintf(stderr, "usage: clipboard_peer get|set\n");
  return 2;
}
