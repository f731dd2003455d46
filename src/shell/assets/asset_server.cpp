#include "shell/assets/asset_server.h"

#include <array>
#include <utility>

namespace vm::shell::assets {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ends_with_ascii_nocase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

Result<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // An escape needs two more characters: for "a%4" (size 3) at i=1, i+2 is 3, so it fails.
      if (i + 2 >= text.size()) return fail("malformed percent escape");
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high < 0 || low < 0) return fail("malformed percent escape");
      // "%2F" gives 2*16+15 = 47, a '/', so an escaped slash counts as a path separator in the
      // table.
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    // Checked after decoding, so both a raw NUL and "%00" are refused.
    if (c == '\0') return fail("path contains a NUL byte");
    out += c;
  }
  return out;
}

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain"},
      {".wasm", "application/wasm"},
      {".ai", "application/postscript"},
  }};
  for (const auto& [suffix, type] : kTypes) {
    // Suffixes are all lower case, so only the path is folded: "INDEX.HTML" gets text/html.
    if (ends_with_ascii_nocase(path, suffix)) return type;
  }
  return "application/octet-stream";
}

Result<ServedAsset, AssetError> serve_asset(const AssetTable& table, std::string_view request_path) {
  auto decoded = percent_decode(request_path);
  if (!decoded) return Err{AssetError{400, decoded.error()}};
  std::string path = std::move(decoded).value();
  // Only one slash is dropped: "/docs/" becomes "/docs", and "/" becomes "", which turns into
  // "index.html".
  if (!path.empty() && path.back() == '/') path.pop_back();
  if (path.empty()) path = "index.html";
  // The path is never empty here; table paths begin with '/', so "index.html" becomes
  // "/index.html".
  if (path.front() != '/') path.insert(path.begin(), '/');

  const AssetEntry* entry = find_asset(table, path);
  if (entry == nullptr) entry = find_asset(table, path + ".html");
  if (entry == nullptr) entry = find_asset(table, path + "/index.html");
  // An unknown path serves the start page, so a 404 arises only when the table lacks
  // "/index.html".
  if (entry == nullptr) entry = find_asset(table, "/index.html");
  if (entry == nullptr) return Err{AssetError{404, "no page in the asset table"}};

  // A corrupt embedded entry is a 500, the program's fault, unlike the 400 for a bad request path.
  auto body = decompress(*entry);
  if (!body) return Err{AssetError{500, body.error()}};
  // The type follows the entry served, not the request: "/about" served from "/about.html" is
  // text/html.
  return ServedAsset{std::string(entry->path), std::string(mime_type_for(entry->path)), std::move(body).value()};
}

}  // namespace vm::shell::assets
