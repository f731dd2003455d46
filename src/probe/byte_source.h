// Random access to the bytes of one media file, for the container readers.
// A reader asks for exact ranges; it never trusts a size read out of the file
// to allocate memory, and every offset it computes is checked for overflow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace vm::probe {

// The outcome of one read: done, the file ended first, or an errno value.
struct ReadStatus {
  enum Kind { kOk, kEof, kOsError } kind = kOk;
  int error_number = 0;

  bool ok() const { return kind == kOk; }
  static ReadStatus eof() { return {kEof, 0}; }
  static ReadStatus os(int error_number) { return {kOsError, error_number}; }
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Fills `out` with the bytes at `offset`, all of them or fails.
  virtual ReadStatus read_at(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
  // Until told otherwise, the reader needs nothing at or past `end`: a source
  // that reads ahead stops there, so that the media data after a header or a
  // metadata box is never read along with it.
  virtual void set_read_ahead_end(std::uint64_t end) { (void)end; }
};

// A source over bytes in memory (the fuzzers and tests use it).
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  ReadStatus read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return ReadStatus::eof();
    if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
    return {};
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

// a + b, or false when the sum would pass 2^64 - 1.
inline bool checked_add(std::uint64_t a, std::uint64_t b, std::uint64_t& sum) {
  return !__builtin_add_overflow(a, b, &sum);
}

// a × b ÷ d in 128 bits, saturated to 2^64 - 1; 0 when d is 0. Durations
// computed this way cannot wrap.
inline std::uint64_t mul_div_saturating(std::uint64_t a, std::uint64_t b, std::uint64_t d) {
  __extension__ using U128 = unsigned __int128;
  if (d == 0) return 0;
  const U128 q = static_cast<U128>(a) * b / d;
  return q > static_cast<U128>(~std::uint64_t{0}) ? ~std::uint64_t{0} : static_cast<std::uint64_t>(q);
}

inline std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
inline std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
inline std::uint64_t be64(const std::uint8_t* p) { return (std::uint64_t{be32(p)} << 32) | be32(p + 4); }
inline std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
inline std::uint64_t le64(const std::uint8_t* p) { return std::uint64_t{le32(p)} | (std::uint64_t{le32(p + 4)} << 32); }

}  // namespace vm::probe
