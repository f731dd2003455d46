// Answering a plug-in call with a JSON value, and reading its arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/responder.h"
#include "core/result.h"

namespace vm::plugins {

// JSON text of a value; text that is not valid UTF-8 is replaced, never thrown on.
std::string to_json_text(const nlohmann::json& value);

void resolve(Responder& reply, const nlohmann::json& value);

// Answers a Result: its value on success, its error text otherwise.
template <class T>
void answer(Responder& reply, const Result<T>& result) {
  if (result.ok()) {
    resolve(reply, nlohmann::json(result.value()));
  } else {
    reply.reject(result.error());
  }
}
void answer(Responder& reply, const Result<void>& result);

// Argument readers: a missing or mistyped key is an error that names it.
Result<std::string> string_arg(const nlohmann::json& args, std::string_view key);
// A path argument: a string without NUL characters.
Result<std::string> path_arg(const nlohmann::json& args, std::string_view key);
Result<std::uint32_t> rid_arg(const nlohmann::json& args, std::string_view key = "rid");
// An optional boolean: absent or null gives `fallback`.
Result<bool> bool_arg(const nlohmann::json& args, std::string_view key, bool fallback);

Result<void> refuse_nul(std::string_view path);

}  // namespace vm::plugins
