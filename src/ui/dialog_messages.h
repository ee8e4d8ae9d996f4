// Tk's own dialogs in the window's language. On X11 Tk draws its file dialog,
// folder dialog and message boxes itself and takes their texts from its
// message catalogue (msgcat) in the catalogue's locale, which follows the
// system's; the window is Chinese whatever the system speaks. On Windows and
// macOS those dialogs are the system's own and follow the system.
#pragma once

#include "ui/tk_binding.h"

namespace prevadel {

// On X11: sets the message locale of `interp` (which has Tk loaded) to
// simplified Chinese and gives every text of Tk's file dialog, folder dialog
// and message box its Chinese form, mnemonics kept on the English letters
// ("确定(&O)"). Elsewhere nothing. A failure (no msgcat) leaves Tk's
// English texts and is reported on stderr.
void install_chinese_dialog_messages(tk::Interp& interp);

}  // namespace prevadel
