/*
 * Keeps the sink and an atomic done flag in a heap State, so a moved-from Responder holds none and
 * counts as answered. Every path to the sink goes through answer, whose exchange lets only the
 * first answer through.
 */
#include "core/responder.h"

#include <atomic>
#include <utility>

#include "core/json_text.h"

namespace vm {

struct Responder::State {
  Sink sink;
  std::atomic<bool> done{false};
};

Responder::Responder(Sink sink) : state_(std::make_unique<State>()) { state_->sink = std::move(sink); }

Responder::Responder() = default;
Responder::Responder(Responder&&) noexcept = default;

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    // The channel being replaced is rejected first, so assigning over an unanswered one doesn't
    // leave its promise hanging.
    if (state_ && !state_->done.load()) answer(false, "\"call dropped without an answer\"");
    state_ = std::move(other.state_);
  }
  return *this;
}

Responder::~Responder() {
  if (state_ && !state_->done.load()) answer(false, "\"call dropped without an answer\"");
}

void Responder::answer(bool ok, std::string json) {
  if (!state_ || state_->done.exchange(true)) return;
  try {
    if (state_->sink) state_->sink(ok, std::move(json));
  } catch (...) {
    // A sink must not throw; if it does, the answer is lost rather than the process.
  }
}

void Responder::resolve_json(std::string json) { answer(true, std::move(json)); }

void Responder::reject(std::string_view message) { answer(false, json_string(message)); }

bool Responder::answered() const { return !state_ || state_->done.load(); }

}  // namespace vm
