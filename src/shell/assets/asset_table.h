// The page as the program carries it: a constant table, generated when the
// program is built, from a URL path ("/index.html") to the Brotli-compressed
// body of that file. Nothing of it is built at run time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace vm::shell::assets {

struct AssetEntry {
  std::string_view path;  // empty for an unused slot
  const unsigned char* data = nullptr;
  std::size_t size = 0;  // compressed size
};

struct AssetTable {
  std::uint64_t seed = 0;
  std::span<const std::uint32_t> displacements;  // one per bucket
  std::span<const AssetEntry> slots;             // one entry per used or unused slot
};

// The table of the page this program was built with (generated source).
const AssetTable& embedded_assets();

// The entry whose path equals `path` byte for byte, or null.
const AssetEntry* find_asset(const AssetTable& table, std::string_view path);

// Number of entries in the table.
std::size_t asset_count(const AssetTable& table);

// The decompressed body of an entry; a fresh copy on every call.
Result<std::string> decompress(const AssetEntry& entry);

}  // namespace vm::shell::assets
