// The byte shuffles that pack the kept bytes of 8 to the front: the vector
// code that drops bytes from a block (the masks cleaning engine, the UTF-8
// line-end translation) packs 8 bytes by one shuffle (pshufb) taken from here,
// where AVX-512's byte compression is missing.
#pragma once

#include <cstdint>

namespace prevadel::cpu {

// Indexed by the bytes to keep of 8 (bit i: byte i). Rows of 8 bytes: the
// processor scales the index into the address for free, and one 8-byte load
// of `low` and one of `high` make a 16-byte vector's shuffle.
struct PackShuffles {
  // The positions of the kept bytes, in order, then 0x80 (a shuffle gives a
  // zero there, which lands past what is written).
  alignas(16) std::uint8_t low[256][8];
  // The same for the second 8 bytes of 16: each position plus 8.
  alignas(16) std::uint8_t high[256][8];
  // How many bytes are kept: a load, not a popcnt on the vector code's port.
  std::uint8_t count[256];
};

constexpr PackShuffles make_pack_shuffles() {
  PackShuffles t{};
  for (unsigned keep = 0; keep < 256; ++keep) {
    unsigned k = 0;
    for (unsigned i = 0; i < 8; ++i)
      if (keep & (1u << i)) t.low[keep][k++] = static_cast<std::uint8_t>(i);
    t.count[keep] = static_cast<std::uint8_t>(k);
    for (; k < 8; ++k) t.low[keep][k] = 0x80;
    for (unsigned i = 0; i < 8; ++i)
      t.high[keep][i] = t.low[keep][i] == 0x80 ? 0x80 : static_cast<std::uint8_t>(t.low[keep][i] + 8);
  }
  return t;
}

inline constexpr PackShuffles PACK_SHUFFLES = make_pack_shuffles();

}  // namespace prevadel::cpu
