// Helpers of the file batch and companion tests: running a program as a child
// without a shell, scratch folders and whole-file bytes, all from support/.
#pragma once

#include <filesystem>

#include "support/child.h"
#include "support/scratch.h"

namespace prevadel::testing {

namespace fs = std::filesystem;

}  // namespace prevadel::testing
