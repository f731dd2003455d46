// Answers the app:// scheme from the embedded table: percent-escapes decoded,
// one trailing "/" dropped, "" taken as "index.html"; a path that is not found
// is tried with ".html", then with "/index.html", and last "/index.html" itself
// is served.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "shell/assets/asset_table.h"

namespace vm::shell::assets {

struct ServedAsset {
  std::string path;  // the table path that was served
  std::string mime;
  std::string body;
};

struct AssetError {
  int status = 500;
  std::string message;
};

// Decodes %XX escapes; refuses a malformed escape and a NUL byte.
Result<std::string> percent_decode(std::string_view text);

// The MIME type for a path by its extension.
std::string_view mime_type_for(std::string_view path);

Result<ServedAsset, AssetError> serve_asset(const AssetTable& table, std::string_view request_path);

}  // namespace vm::shell::assets
