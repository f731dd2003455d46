// Builders for hand-made MP4 boxes and EBML elements, for the readers'
// tables of malformed and edge cases.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace vm::probe::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes be(std::uint64_t value, int bytes) {
  Bytes out(static_cast<std::size_t>(bytes));
  for (int i = bytes - 1; i >= 0; --i, value >>= 8) out[static_cast<std::size_t>(i)] = value & 0xFF;
  return out;
}

inline Bytes zeros(std::size_t n) { return Bytes(n, 0); }

// ---- MP4 ----

inline Bytes box(const std::string& type, const Bytes& payload) {
  return cat({be(payload.size() + 8, 4), text(type), payload});
}

inline Bytes ftyp() { return box("ftyp", cat({text("isom"), be(512, 4), text("isomiso2avc1mp41")})); }

inline Bytes mvhd(std::uint32_t timescale, std::uint32_t duration) {
  return box("mvhd", cat({be(0, 4), be(0, 4), be(0, 4), be(timescale, 4), be(duration, 4), zeros(80)}));
}

inline Bytes mvhd64(std::uint32_t timescale, std::uint64_t duration) {
  return box("mvhd", cat({be(0x01000000, 4), be(0, 8), be(0, 8), be(timescale, 4), be(duration, 8), zeros(80)}));
}

inline Bytes tkhd(std::uint32_t id, std::uint32_t width, std::uint32_t height) {
  return box("tkhd", cat({be(0, 4), be(0, 4), be(0, 4), be(id, 4), be(0, 4), be(0, 4), zeros(52), be(width << 16, 4),
                          be(height << 16, 4)}));
}

inline Bytes hdlr(const std::string& handler) {
  return box("hdlr", cat({be(0, 4), be(0, 4), text(handler), zeros(13)}));
}

inline Bytes sample_entry(const std::string& type, std::uint16_t width, std::uint16_t height) {
  return box(type, cat({zeros(6), be(1, 2), zeros(16), be(width, 2), be(height, 2), zeros(50)}));
}

inline Bytes stsd(const std::vector<Bytes>& entries, std::uint32_t count) {
  Bytes body = cat({be(0, 4), be(count, 4)});
  for (const Bytes& e : entries) body.insert(body.end(), e.begin(), e.end());
  return box("stsd", body);
}

// A track; `tables` are further children of its sample table, `extra`
// further children of the track box.
inline Bytes trak(std::uint32_t id, const std::string& handler, std::uint32_t width, std::uint32_t height,
                  const std::vector<Bytes>& entries = {}, const Bytes& tables = {}, const Bytes& extra = {}) {
  return box(
      "trak",
      cat({tkhd(id, width, height),
           box("mdia", cat({hdlr(handler), box("minf", box("stbl", cat({stsd(entries, entries.size()), tables})))})),
           extra}));
}

// A full box: version, 24 bits of flags, then `payload`.
inline Bytes full_box(const std::string& type, std::uint8_t version, std::uint32_t flags, const Bytes& payload) {
  return box(type, cat({Bytes{version}, be(flags, 3), payload}));
}

// A table box with an entry count of `count` followed by `room` bytes.
inline Bytes table_box(const std::string& type, std::uint32_t count, std::size_t room, std::uint8_t version = 0) {
  return full_box(type, version, 0, cat({be(count, 4), zeros(room)}));
}

// A movie fragment with one track fragment per id (an empty run in each).
inline Bytes moof(std::initializer_list<std::uint32_t> track_ids, const Bytes& trun = {}) {
  Bytes trafs;
  for (std::uint32_t id : track_ids) {
    trafs = cat({trafs, box("traf", cat({full_box("tfhd", 0, 0x020000, be(id, 4)),
                                         trun.empty() ? full_box("trun", 0, 0, be(0, 4)) : trun}))});
  }
  return box("moof", cat({full_box("mfhd", 0, 0, be(1, 4)), trafs}));
}

// ---- EBML ----

// An element with its id bytes as written (marker bits included) and an
// 8-byte size field.
inline Bytes el(std::uint32_t id, const Bytes& payload) {
  Bytes id_bytes;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if ((id >> shift) != 0 || !id_bytes.empty()) id_bytes.push_back((id >> shift) & 0xFF);
  }
  return cat({id_bytes, be(0x0100000000000000ull | payload.size(), 8), payload});
}

inline Bytes uint_el(std::uint32_t id, std::uint64_t value) { return el(id, be(value, 8)); }

// An element whose size is unknown (all ones): it ends where an element that
// cannot be its child begins.
inline Bytes unknown_size_el(std::uint32_t id, const Bytes& children) {
  Bytes header = el(id, {});
  header.resize(header.size() - 8);
  return cat({header, Bytes{0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, children});
}

inline Bytes float_el(std::uint32_t id, double value) { return el(id, be(std::bit_cast<std::uint64_t>(value), 8)); }

inline Bytes ebml_header(const std::string& doc_type = "matroska") {
  return el(0x1A45DFA3, cat({uint_el(0x4286, 1), el(0x4282, text(doc_type))}));
}

inline Bytes segment(const Bytes& children) { return el(0x18538067, children); }

inline Bytes info(std::optional<double> duration, std::optional<std::uint64_t> scale = std::nullopt) {
  Bytes body;
  if (scale) body = cat({body, uint_el(0x2AD7B1, *scale)});
  if (duration) body = cat({body, float_el(0x4489, *duration)});
  return el(0x1549A966, body);
}

inline Bytes video_track(std::optional<std::uint64_t> width, std::optional<std::uint64_t> height) {
  Bytes video;
  if (width) video = cat({video, uint_el(0xB0, *width)});
  if (height) video = cat({video, uint_el(0xBA, *height)});
  return el(0xAE, cat({uint_el(0xD7, 1), uint_el(0x83, 1), el(0xE0, video)}));
}

inline Bytes audio_track() { return el(0xAE, cat({uint_el(0xD7, 2), uint_el(0x83, 2), el(0xE1, uint_el(0x9F, 2))})); }

inline Bytes tracks(std::initializer_list<Bytes> entries) { return el(0x1654AE6B, cat(entries)); }

}  // namespace vm::probe::testing
