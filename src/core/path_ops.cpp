/*
 * Splits text paths into root, names, "." and ".." components, and builds the parent, file-name,
 * extension and inside tests on that one split, so they all treat repeated separators and dots the
 * same way. Parent and file name return slices of the caller's text, found from where a
 * component's slice lies within the path. The trimming and lower-casing helpers walk the text as
 * UTF-8 with decode_utf8 and leave bytes that don't decode as they are.
 */
#include "core/path_ops.h"

#include <algorithm>

#include <glib.h>

#include "core/gobject_ptr.h"
#include "core/utf8.h"

namespace vm {

std::vector<PathComponent> path_components(std::string_view path) {
  std::vector<PathComponent> parts;
  std::size_t at = 0;
  if (!path.empty() && path.front() == '/') {
    parts.push_back({PathPart::Root, path.substr(0, 1)});
    at = 1;
  }
  bool first = true;
  while (at < path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(at, end - at);
    if (name.empty()) {
      // Repeated separators.
    } else if (name == ".") {
      // Only a "." that opens the path is kept, so "./a" keeps its CurDir while "/./a" and "a/./b"
      // lose the ".".
      if (first && parts.empty()) parts.push_back({PathPart::CurDir, name});
    } else if (name == "..") {
      parts.push_back({PathPart::ParentDir, name});
    } else {
      parts.push_back({PathPart::Name, name});
    }
    first = false;
    // A trailing "/" moves at past the end, so the loop stops without an empty name: "a/b/" gives
    // a, b.
    at = end + 1;
  }
  return parts;
}

std::optional<std::string_view> path_parent(std::string_view path) {
  const std::vector<PathComponent> parts = path_components(path);
  if (parts.empty() || parts.back().kind == PathPart::Root) return std::nullopt;
  if (parts.size() == 1) return path.substr(0, 0);
  const PathComponent& before = parts[parts.size() - 2];
  // The cut falls where the next-to-last slice ends within the path, so the parent keeps the
  // caller's spelling: in "a//b/./c" the name b ends at offset 4, giving "a//b"; "/a" gives "/".
  const std::size_t end = static_cast<std::size_t>(before.text.data() - path.data()) + before.text.size();
  return path.substr(0, end);
}

std::optional<std::string_view> path_file_name(std::string_view path) {
  const std::vector<PathComponent> parts = path_components(path);
  if (parts.empty() || parts.back().kind != PathPart::Name) return std::nullopt;
  return parts.back().text;
}

std::optional<std::string_view> path_extension(std::string_view path) {
  const std::optional<std::string_view> name = path_file_name(path);
  if (!name) return std::nullopt;
  const std::size_t dot = name->rfind('.');
  // dot == 0 rejects ".hidden"; "a.tar.gz" gives "gz", and "clip." gives the empty text after its
  // dot.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name->substr(dot + 1);
}

bool path_is_inside(std::string_view path, std::string_view folder) {
  if (!path.starts_with('/') || !folder.starts_with('/')) return false;
  const auto inner = path_components(path);
  const auto outer = path_components(folder);
  const auto up = [](const PathComponent& part) { return part.kind == PathPart::ParentDir; };
  if (std::any_of(inner.begin(), inner.end(), up) || std::any_of(outer.begin(), outer.end(), up)) return false;
  // Equal counts mean the same folder: "/a/." splits into /, a just like "/a", so it is not inside
  // it.
  if (inner.size() <= outer.size()) return false;
  // Whole names are compared, so "/a/bc" is not inside "/a/b", while "/a//b/c" is.
  return std::equal(outer.begin(), outer.end(), inner.begin(),
                    [](const PathComponent& a, const PathComponent& b) { return a.text == b.text; });
}

std::string path_join(std::string_view folder, std::string_view name) {
  if (!name.empty() && name.front() == '/') return std::string(name);
  std::string joined(folder);
  if (!joined.empty() && joined.back() != '/') joined.push_back('/');
  joined.append(name);
  return joined;
}

namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Start of the character that ends just before `end`.
std::size_t previous_char_start(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return start;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Utf8Char c = decode_utf8(text, begin);
    // Any byte that doesn't decode ends the trim, so such bytes are never removed.
    if (!c.valid || !is_white_space(c.code)) break;
    begin += c.size;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = previous_char_start(text, end);
    const Utf8Char c = decode_utf8(text, start);
    // The start + size check stops at a character that doesn't end exactly at end, such as stray
    // continuation bytes.
    if (!c.valid || start + c.size != end || !is_white_space(c.code)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string to_lower_case(std::string_view text) {
  std::string lowered;
  lowered.reserve(text.size());
  // Each run of valid text gets the full mapping (a final sigma is judged
  // within its run); bytes that are not UTF-8, and NUL (where GLib's mapping
  // would stop), stay as they are.
  const auto lower_run = [&](std::size_t begin, std::size_t end) {
    if (begin == end) return;
    const GCharPtr run(g_utf8_strdown(text.data() + begin, static_cast<gssize>(end - begin)));
    if (run) lowered += run.get();
  };
  std::size_t run_start = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Char c = decode_utf8(text, at);
    // A NUL or an undecodable byte closes the current run and is copied as it is; the next run
    // starts after it.
    if (!c.valid || c.code == 0) {
      lower_run(run_start, at);
      lowered.append(text.substr(at, c.size));
      run_start = at + c.size;
    }
    at += c.size;
  }
  lower_run(run_start, text.size());
  return lowered;
}

}  // namespace vm
