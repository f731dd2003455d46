/*
 * Looks up and unpacks entries of the build-time table: find_asset hashes the path with the
 * table's seed, takes its bucket's displacement and from that exactly one slot, so a lookup is one
 * probe and one byte comparison. decompress streams an entry's Brotli body through a fixed buffer.
 */
#include "shell/assets/asset_table.h"

#include <brotli/decode.h>

#include "shell/assets/asset_hash.h"

namespace vm::shell::assets {

const AssetEntry* find_asset(const AssetTable& table, std::string_view path) {
  if (table.slots.empty() || table.displacements.empty()) return nullptr;
  const std::uint64_t h = path_hash(path, table.seed);
  const std::uint32_t displacement = table.displacements[h % table.displacements.size()];
  const AssetEntry& entry = table.slots[slot_hash(h, displacement) % table.slots.size()];
  // An unused slot has an empty path and null data; a used slot is still compared, since an
  // unknown path can land on it.
  if (entry.data == nullptr && entry.path.empty()) return nullptr;
  return entry.path == path ? &entry : nullptr;
}

std::size_t asset_count(const AssetTable& table) {
  std::size_t count = 0;
  // Counts used slots, those with data.
  for (const AssetEntry& entry : table.slots) count += entry.data != nullptr ? 1 : 0;
  return count;
}

Result<std::string> decompress(const AssetEntry& entry) {
  std::string out;
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return fail("brotli decoder could not be created");
  size_t available_in = entry.size;
  const uint8_t* next_in = entry.data;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  char buffer[64 * 1024];
  // Loops while the decoder reports a full buffer; ending on NEEDS_MORE_INPUT means the stored
  // bytes stop short, and is reported as corrupt.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    size_t available_out = sizeof buffer;
    auto* next_out = reinterpret_cast<uint8_t*>(buffer);
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(buffer, sizeof buffer - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return fail("corrupt embedded asset " + std::string(entry.path));
  return out;
}

}  // namespace vm::shell::assets
