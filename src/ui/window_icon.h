// The window's icon: the PNG renderings of packaging/icons, built into the
// program so the window has its icon whether it runs installed or from the
// build tree, without looking for files.
#pragma once

#include <span>
#include <string_view>

namespace prevadel {

// Returns the icon's PNG files (32, 64 and 128 pixels square), largest first.
std::span<const std::string_view> window_icon_pngs();

}  // namespace prevadel
