// Answering a call from a result: the one place where a success becomes the
// call's JSON answer (through the one JSON writer) and a failure its text.
#pragma once

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/json_text.h"
#include "core/responder.h"
#include "core/result.h"
#include "core/utf8.h"

namespace vm {

inline void resolve(Responder& reply, const nlohmann::json& value) { reply.resolve_json(json_text(value)); }

// Success: the value as JSON (a text becomes a JSON string, nothing becomes
// null); failure: the error text.
template <class T>
void answer(Responder& reply, Result<T> result) {
  if (result) {
    resolve(reply, nlohmann::json(std::move(result).value()));
  } else {
    reply.reject(result.error());
  }
}

// Success given as JSON text already (a reply of many entries written
// directly by the one writer's append_json_string); failure: the error text.
inline void answer_json(Responder& reply, Result<std::string> json) {
  if (json) {
    reply.resolve_json(std::move(json).value());
  } else {
    reply.reject(json.error());
  }
}

// Success: the path as the page's text of it (name_text); failure: the error text.
inline void answer_path(Responder& reply, Result<std::string> path) {
  if (path) {
    reply.resolve_json(json_string(name_text(path.value())));
  } else {
    reply.reject(path.error());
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
