// The answer channel of one bridge call. It takes exactly one answer, from any
// thread; later answers are ignored. A channel dropped without an answer
// rejects the call, so a page promise never hangs.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vm {

class Responder {
 public:
  // ok: the call succeeded and `json` is the JSON text of its value;
  // otherwise `json` is the JSON text of the error value (usually a string).
  using Sink = std::function<void(bool ok, std::string json)>;

  Responder();
  explicit Responder(Sink sink);
  Responder(Responder&&) noexcept;  // defined where State is complete
  Responder& operator=(Responder&& other) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  // Success with a value given as JSON text ("null" for nothing).
  void resolve_json(std::string json);
  // Failure with a message, sent as a JSON string.
  void reject(std::string_view message);

  // True once an answer has been given (or there is no channel at all).
  bool answered() const;

 private:
  void answer(bool ok, std::string json);

  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vm
