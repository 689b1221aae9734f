#pragma once
// What a script would be told of the failure that a step throws.

#include <gtest/gtest.h>

#include <exception>
#include <functional>

#include "calls/script_error.hpp"

namespace test_support {

inline vault_calls::ScriptError script_failure_of(const std::function<void()>& step) {
  try {
    step();
  } catch (...) {
    return vault_calls::describe_failure(std::current_exception());
  }
  ADD_FAILURE() << "nothing was thrown";
  return {};
}

}  // namespace test_support
