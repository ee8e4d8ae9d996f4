// No native drop target outside Windows: tkdnd is the drop layer there.
#include <stdexcept>

#include "ui/native_drop.h"

namespace prevadel {

struct NativeDropTarget::Impl {};

bool native_drop_available() { return false; }

NativeDropTarget::NativeDropTarget(const tk::Widget&, std::function<void(const NativeDrop&)>) {
  throw std::runtime_error("no native drop target on this platform");
}

NativeDropTarget::~NativeDropTarget() = default;

}  // namespace prevadel
