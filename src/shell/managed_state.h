// Values that live for the whole process and that commands ask for by type.
// A type is registered once; a second registration is refused.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <typeindex>

#include "core/result.h"

namespace vm::shell {

class ManagedState {
 public:
  template <class T>
  Result<void> manage(std::shared_ptr<T> value) {
    const std::type_index key(typeid(T));
    if (values_.contains(key)) return fail(std::string("state already managed for type ") + typeid(T).name());
    values_.emplace(key, std::move(value));
    return {};
  }

  // Null when the type was never registered.
  template <class T>
  T* get() const {
    const auto found = values_.find(std::type_index(typeid(T)));
    return found == values_.end() ? nullptr : static_cast<T*>(found->second.get());
  }

 private:
  std::map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace vm::shell
