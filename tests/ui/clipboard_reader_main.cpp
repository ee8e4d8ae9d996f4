// Prints the system clipboard's text (UTF8_STRING) to stdout, read as any other
// X client reads it. The UI tests use it to check what the app handed to the
// system: Tk's in-process `clipboard get` takes a shortcut that garbles large
// multi-byte texts, so it cannot be the witness.
#include <cstdio>
#include <exception>

#include "ui/tk_binding.h"

int main() {
  try {
    prevadel::tk::Interp interp;
    interp.call({"wm", "withdraw", "."});
    std::string text = interp.call({"clipboard", "get", "-type", "UTF8_STRING"}).str();
    std::fwrite(text.data(), 1, text.size(), stdout);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "clipboard_reader: %s\n", e.what());
    return 1;
  }
  return 0;
}
