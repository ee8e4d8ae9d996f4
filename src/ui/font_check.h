// The start-up check for a Chinese font: without one every label of the
// window is empty boxes, so the window says which package to install.
#pragma once

#include <optional>
#include <string>

namespace prevadel {

// The line the log pane and standard error get when no font for Chinese is
// installed.
extern const std::string MISSING_CJK_FONT_HINT;

// Returns whether fontconfig knows a font for simplified Chinese (lang
// zh-cn): with the process's configuration (FONTCONFIG_FILE and the system's
// files) when `config_file` is empty, else with that file alone. Always true
// where fontconfig does not choose the fonts (Windows).
bool has_cjk_font(const std::string& config_file = {});

}  // namespace prevadel
