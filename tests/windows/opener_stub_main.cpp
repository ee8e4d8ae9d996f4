// A program for the shell to start: writes "opened" to opened.txt beside itself.
#include <windows.h>

#include <string>

int wmain() {
  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  const std::wstring mark = self.substr(0, self.find_last_of(L'\\') + 1) + L"opened.txt";
  HANDLE file = CreateFileW(mark.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(file, "opened", 6, &written, nullptr);
  CloseHandle(file);
  return 0;
}
