// The hash behind the embedded asset table: the build tool that generates the
// table and the look-up at run time share these two functions, so a path is
// hashed the same way on both sides.
#pragma once

#include <cstdint>
#include <string_view>

namespace vm::shell::assets {

// 64-bit FNV-1a over the bytes of a path, started from `seed`.
constexpr std::uint64_t path_hash(std::string_view path, std::uint64_t seed) {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ seed;
  for (const char c : path) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

// Where a path lands in the slot table once its bucket's displacement is known
// (hash-and-displace: the bucket comes from the plain hash, the slot from the
// hash mixed with the displacement).
constexpr std::uint64_t slot_hash(std::uint64_t h, std::uint32_t displacement) {
  std::uint64_t z = h + 0x9e3779b97f4a7c15ULL * (static_cast<std::uint64_t>(displacement) + 1);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

}  // namespace vm::shell::assets
