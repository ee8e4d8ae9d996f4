// A drop of files as the Windows shell delivers one (Explorer, the desktop):
// for the tests of the window's native drop target.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace prevadel::testing {

// Posts WM_DROPFILES to `window` with a DROPFILES block of `paths` (wide
// names) dropped at `client_point`, the window's own coordinates. Returns
// false when the block cannot be made or the message cannot be posted.
inline bool post_shell_drop(HWND window, POINT client_point, const std::vector<std::filesystem::path>& paths) {
  std::wstring names;
  for (const std::filesystem::path& p : paths) names += p.native() + L'\0';
  names += L'\0';
  const HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
  if (memory == nullptr) return false;
  auto* block = static_cast<DROPFILES*>(GlobalLock(memory));
  block->pFiles = sizeof(DROPFILES);
  block->pt = client_point;
  block->fNC = FALSE;
  block->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(block) + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
  GlobalUnlock(memory);
  if (!PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0)) {
    GlobalFree(memory);
    return false;
  }
  return true;
}

}  // namespace prevadel::testing
