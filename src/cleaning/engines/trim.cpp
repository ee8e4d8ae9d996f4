// The trim that ends the stops and the masks engines' runs.
#include <cstring>

#include "cleaning/engines/engines.h"
#include "unicode/white_space.h"

namespace prevadel::detail {

// Only the first `size` bytes of `out` count, so `size` must not exceed out.size().
std::string trim_and_terminate(std::string&& out, std::size_t size) {
  auto* b = reinterpret_cast<unsigned char*>(out.data());
  unsigned char* e = b + size;
  while (e > b) {
    const std::size_t k = unicode::trailing_white_space_len(b, e);
    if (k == 0) break;
    e -= k;
  }
  std::size_t lead = 0;
  while (b + lead < e) {
    const std::size_t k = unicode::white_space_len(b + lead, e);
    if (k == 0) break;
    lead += k;
  }
  const std::size_t kept = static_cast<std::size_t>(e - b) - lead;
  // Text of nothing but white space becomes an empty string, without a lone LF.
  if (kept == 0) return {};
  if (lead != 0) std::memmove(b, b + lead, kept);
  // May reallocate and leave `b` dangling, so the memmove comes first. For " ab " with size 4,
  // kept is 2 and the result is "ab" plus LF.
  out.resize(kept + 1);
  out[kept] = '\n';
  return std::move(out);
}

}  // namespace prevadel::detail
