// Answering a call from a result: the one place where a success becomes the
// call's JSON answer (through the one JSON writer) and a failure its text.
#pragma once

#include <string>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/json_text.h"
#include "core/responder.h"
#include "core/result.h"

namespace vm {

// An answer already written as JSON text (a reply of many entries written
// directly, without building a JSON value first).
struct JsonText {
  std::string text;
};

inline void resolve(Responder& reply, const nlohmann::json& value) { reply.resolve_json(json_text(value)); }

// Success: the value as JSON (a text becomes a JSON string, nothing becomes
// null); failure: the error text.
template <class T>
void answer(Responder& reply, Result<T> result) {
  if (!result) {
    reply.reject(result.error());
  } else if constexpr (std::is_same_v<T, JsonText>) {
    reply.resolve_json(std::move(result).value().text);
  } else {
    resolve(reply, nlohmann::json(std::move(result).value()));
  }
}

inline void answer(Responder& reply, const Result<void>& result) {
  if (result) {
    reply.resolve_json("null");
  } else {
    reply.reject(result.error());
  }
}

}  // namespace vm
