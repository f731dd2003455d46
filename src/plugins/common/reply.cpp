/*
 * Turns results into answers for a plug-in call and reads typed values out of its JSON arguments.
 * A Result resolves with its value as JSON text, or null for a void result, and rejects with its
 * error text. Every reader looks its key up in an object, so arguments that are not an object make
 * every key count as missing, and each failure names the key.
 */
#include "plugins/common/reply.h"

#include <limits>

namespace vm::plugins {

std::string to_json_text(const nlohmann::json& value) {
  // Compact text (indent -1), non-ASCII characters left as they are, and invalid UTF-8 replaced by
  // U+FFFD rather than thrown on.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void resolve(Responder& reply, const nlohmann::json& value) { reply.resolve_json(to_json_text(value)); }

void answer(Responder& reply, const Result<void>& result) {
  if (result.ok()) {
    reply.resolve_json("null");
  } else {
    reply.reject(result.error());
  }
}

namespace {

const nlohmann::json* find(const nlohmann::json& args, std::string_view key) {
  // Arguments that are not an object make every key count as missing.
  if (!args.is_object()) return nullptr;
  const auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

}  // namespace

Result<std::string> string_arg(const nlohmann::json& args, std::string_view key) {
  const nlohmann::json* value = find(args, key);
  if (!value || !value->is_string()) return fail("invalid args: `" + std::string(key) + "` must be a string");
  return value->get<std::string>();
}

Result<void> refuse_nul(std::string_view path) {
  // A path holding NUL is refused before the empty check, and an empty path is refused as well.
  if (path.find('\0') != std::string_view::npos) return fail("path contains a NUL character");
  if (path.empty()) return fail("path is empty");
  return {};
}

Result<std::string> path_arg(const nlohmann::json& args, std::string_view key) {
  auto text = string_arg(args, key);
  if (!text) return text;
  if (auto checked = refuse_nul(text.value()); !checked) return fail(checked.error());
  return text;
}

Result<std::uint32_t> rid_arg(const nlohmann::json& args, std::string_view key) {
  const nlohmann::json* value = find(args, key);
  // Only whole numbers from 0 to 4294967295 pass; a fraction, a negative value or a larger number
  // is refused.
  if (!value || !value->is_number_integer() || value->get<std::int64_t>() < 0 ||
      value->get<std::int64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    return fail("invalid args: `" + std::string(key) + "` must be a resource id");
  }
  return static_cast<std::uint32_t>(value->get<std::int64_t>());
}

Result<bool> bool_arg(const nlohmann::json& args, std::string_view key, bool fallback) {
  const nlohmann::json* value = find(args, key);
  // A null value counts as absent and gives the fallback, but any other type, such as 0 or "true",
  // is an error.
  if (!value || value->is_null()) return fallback;
  if (!value->is_boolean()) return fail("invalid args: `" + std::string(key) + "` must be a boolean");
  return value->get<bool>();
}

}  // namespace vm::plugins
