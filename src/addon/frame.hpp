#pragma once
// The call frame shared by the 14 functions: argument count and type checks
// from the function table, then the body, with every failure turned into a
// script error.

#include <cstddef>
#include <string>
#include <vector>

#include <napi.h>

#include "addon/freed_memory.hpp"

#include "calls/script_error.hpp"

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
// Converts the arguments on the calling thread, runs the call on the host's
// thread pool and settles the deferred back on the calling thread.
using Start = void (*)(const Napi::CallbackInfo&, Napi::Promise::Deferred);

// A script function's body, synchronous and asynchronous, with the number of
// script arguments it converts.
struct Binding {
  Body body;
  Start start;
  std::size_t arity;
};

// One row of the function table.
struct FunctionRow {
  const char* export_name;
  // In argument order; arguments beyond the checks are converted unchecked,
  // so that the host's own conversion error surfaces.
  std::vector<ArgumentCheck> checks;
  Binding binding;
  // returned for the calls that build a document model and free it again.
  FreedMemory freed = FreedMemory::kept;

  // "<export name> takes <arity> arguments"
  std::string count_message() const;
};

// The callback of every exported function; info.Data() is its FunctionRow.
Napi::Value call_entry(const Napi::CallbackInfo& info);

// The callback of every function of the asynchronous module: the same checks,
// the same conversions and the same errors, as the outcome of a Promise.
Napi::Value call_entry_async(const Napi::CallbackInfo& info);

// The script error that a failure of a call becomes: an Error or RangeError
// with its code.
Napi::Error to_script_error(Napi::Env env, const vault_calls::ScriptError& failure);

// The error of the failure in flight, as the synchronous frame would throw it.
Napi::Value current_failure(Napi::Env env);

}  // namespace vault_addon
