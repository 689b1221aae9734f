#pragma once
// The call frame shared by the 14 functions: argument count and type checks
// from the function table, then the body, with every failure turned into a
// script error.

#include <cstddef>
#include <string>
#include <vector>

#include <napi.h>

namespace vault_addon {

enum class ArgumentType {
  String,  // script type string
  Number,  // script type number, fractional or not
};

struct ArgumentCheck {
  ArgumentType type;
  const char* message;
};

using Body = Napi::Value (*)(const Napi::CallbackInfo&);

// A script function's body with the number of script arguments it converts.
struct Binding {
  Body body;
  std::size_t arity;
};

// One row of the function table.
struct FunctionRow {
  const char* export_name;
  // In argument order; arguments beyond the checks are converted unchecked,
  // so that the host's own conversion error surfaces.
  std::vector<ArgumentCheck> checks;
  Binding binding;

  // "<export name> takes <arity> arguments"
  std::string count_message() const;
};

// The callback of every exported function; info.Data() is its FunctionRow.
Napi::Value call_entry(const Napi::CallbackInfo& info);

}  // namespace vault_addon
