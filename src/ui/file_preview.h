// The file preview window (".file_preview"): a listed file before cleaning,
// its removals and breaks marked, beside the file after cleaning.
#pragma once

#include <filesystem>

#include "cleaning/cleaning_options.h"
#include "ui/dialogs.h"
#include "ui/tk_binding.h"

namespace prevadel {

// Opens the window for `path` cleaned with `options` over `root`, in place
// of one already open. A file that cannot be read gets the error box of
// `dialogs` instead. Throws tk::TclError.
void open_file_preview(const tk::Widget& root, const std::filesystem::path& path, const CleaningOptions& options,
                       Dialogs& dialogs);

}  // namespace prevadel
