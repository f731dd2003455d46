/*
 * Turns a list of paths into three clipboard byte formats. The two URI forms share file_uri
 * through uris: a relative path is joined to a folder, which the one-argument overloads fetch with
 * getcwd only when some path is relative, and every byte outside the kept set is percent-encoded.
 * The Windows form converts each UTF-8 path to UTF-16 code units and writes them little-endian
 * after a fixed header.
 */
#include "commands/clipboard_formats.h"

#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "core/utf8.h"

namespace vm {

namespace {

std::string current_folder() {
  std::string buffer(256, '\0');
  // getcwd fails with ERANGE while the buffer is too small, so the buffer doubles (256, 512,
  // 1024…) until the folder fits; any other error gives "/".
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(buffer.find('\0'));
  return buffer;
}

bool keeps_byte(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // '%' is not kept, so a literal percent sign is itself encoded as %25 and the URI decodes back
  // to the same bytes.
  return std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(c)) != std::string_view::npos;
}

std::vector<std::string> uris(const std::vector<std::string>& paths, std::string_view folder) {
  std::vector<std::string> list;
  list.reserve(paths.size());
  for (const std::string& path : paths) list.push_back(file_uri(path, folder));
  return list;
}

bool any_relative(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (path.empty() || path.front() != '/') return true;
  }
  return false;
}

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t unit) {
  out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
}

}  // namespace

std::string file_uri(std::string_view path, std::string_view folder) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string absolute;
  if (!path.empty() && path.front() == '/') {
    absolute = path;
  } else {
    absolute = folder;
    // Exactly one "/" joins them: "/home/u" and "/home/u/" with "clip.mp4" both give
    // "/home/u/clip.mp4".
    if (absolute.empty() || absolute.back() != '/') absolute.push_back('/');
    absolute.append(path);
  }
  std::string uri = "file://";
  uri.reserve(uri.size() + absolute.size());
  for (const char ch : absolute) {
    const auto c = static_cast<unsigned char>(ch);
    if (keeps_byte(c)) {
      uri.push_back(ch);
    } else {
      uri.push_back('%');
      // High nibble, then low: byte 0xC3 becomes "%C3", a space "%20".
      uri.push_back(kHex[c >> 4]);
      uri.push_back(kHex[c & 0xF]);
    }
  }
  return uri;
}

std::string uri_list_bytes(const std::vector<std::string>& paths, std::string_view folder) {
  std::string bytes;
  for (const std::string& uri : uris(paths, folder)) bytes += uri + "\r\n";
  return bytes;
}

std::string uri_list_bytes(const std::vector<std::string>& paths) {
  // When every path is absolute the folder is never read, so "/" is passed without calling getcwd.
  return uri_list_bytes(paths, any_relative(paths) ? current_folder() : std::string("/"));
}

std::string gnome_copied_files_bytes(const std::vector<std::string>& paths, std::string_view folder) {
  std::string bytes = "copy";
  for (const std::string& uri : uris(paths, folder)) bytes += "\n" + uri;
  return bytes;
}

std::string gnome_copied_files_bytes(const std::vector<std::string>& paths) {
  return gnome_copied_files_bytes(paths, any_relative(paths) ? current_folder() : std::string("/"));
}

std::vector<std::uint8_t> drop_files_block(const std::vector<std::string>& paths) {
  std::vector<std::uint16_t> units;
  for (const std::string& path : paths) {
    for (std::size_t at = 0; at < path.size();) {
      const Utf8Char c = decode_utf8(path, at);
      at += c.size;
      // A code point above the BMP becomes a surrogate pair: U+1F600 gives v = 0xF600, high 0xD800
      // + 0x3D = 0xD83D, low 0xDC00 + 0x200 = 0xDE00.
      if (c.code >= 0x10000) {
        const char32_t v = c.code - 0x10000;
        units.push_back(static_cast<std::uint16_t>(0xD800 + (v >> 10)));
        units.push_back(static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
      } else {
        units.push_back(static_cast<std::uint16_t>(c.code));
      }
    }
    units.push_back(0);
  }
  units.push_back(0);

  std::vector<std::uint8_t> block;
  block.reserve(20 + 2 * units.size());
  // pFiles is the offset of the first path, right after the five 32-bit fields; for {"a"} the
  // units are a, 0, 0 and the block is 20 + 2 × 3 = 26 bytes.
  put_u32(block, 20);  // pFiles
  put_u32(block, 0);   // pt.x
  put_u32(block, 0);   // pt.y
  put_u32(block, 0);   // fNC
  put_u32(block, 1);   // fWide
  for (const std::uint16_t unit : units) put_u16(block, unit);
  return block;
}

}  // namespace vm
