#pragma once
// The call frame shared by the 14 functions: argument count and type checks
// from the function table, then the body, with every failure turned into a
// script error.

#include <cstddef>
#include <initializer_list>
#include <vector>

#include <napi.h>

namespace vault_bridge {

enum class ArgumentType {
  String,     // script type string
  Number,     // script type number, fractional or not
  Unchecked,  // converted without a check; the host's conversion error surfaces
};

struct ArgumentCheck {
  ArgumentType type;
  const char* message;
};

using Body = Napi::Value (*)(const Napi::CallbackInfo&);

// One row of the function table.
struct FunctionRow {
  const char* export_name;
  std::size_t count;
  const char* count_message;
  std::vector<ArgumentCheck> checks;  // in argument order
  Body body;
};

// The callback of every exported function; info.Data() is its FunctionRow.
Napi::Value call_entry(const Napi::CallbackInfo& info);

}  // namespace vault_bridge
