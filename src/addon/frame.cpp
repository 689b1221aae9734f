#include "addon/frame.hpp"

#include <exception>

#include "addon/freed_memory.hpp"
#include "calls/script_error.hpp"
#include "storage/stack_wipe.hpp"

namespace vault_addon {
namespace {

using vault_calls::ScriptError;
using vault_calls::ScriptErrorKind;

bool passes(ArgumentType type, const Napi::Value& value) {
  switch (type) {
    case ArgumentType::String:
      return value.IsString();
    case ArgumentType::Number:
      return value.IsNumber();
  }
  return false;
}

// The message of the first failing check, or an empty text when all pass.
std::string first_failed_check(const FunctionRow& row, const Napi::CallbackInfo& info) {
  if (info.Length() != row.binding.arity) return row.count_message();
  for (std::size_t i = 0; i < row.checks.size(); ++i) {
    if (!passes(row.checks[i].type, info[i])) return row.checks[i].message;
  }
  return {};
}

}  // namespace

Napi::Error to_script_error(Napi::Env env, const ScriptError& failure) {
  Napi::Error error = failure.kind == ScriptErrorKind::RangeError
                          ? Napi::RangeError::New(env, failure.message)
                          : Napi::Error::New(env, failure.message);
  error.Set("code", Napi::String::New(env, failure.code));
  return error;
}

Napi::Value current_failure(Napi::Env env) {
  try {
    throw;
  } catch (const Napi::Error& error) {
    return error.Value();  // the host's own error, as the synchronous frame lets it through
  } catch (...) {
    return to_script_error(env, vault_calls::describe_failure(std::current_exception())).Value();
  }
}

std::string FunctionRow::count_message() const {
  return std::string(export_name) + " takes " + std::to_string(binding.arity) + " arguments";
}

Napi::Value call_entry(const Napi::CallbackInfo& info) {
  const auto& row = *static_cast<const FunctionRow*>(info.Data());
  Napi::Env env = info.Env();

  if (const std::string message = first_failed_check(row, info); !message.empty()) {
    Napi::TypeError::New(env, message).ThrowAsJavaScriptException();
    return env.Null();
  }

  const vault_storage::StackWiped wiped(vault_storage::script_call_stack_depth);
  const FreedMemoryReturned returned(row.freed);
  try {
    return row.binding.body(info);
  } catch (const Napi::Error&) {
    throw;  // the host's own error, thrown into the script by node-addon-api
  } catch (...) {
    const ScriptError failure = vault_calls::describe_failure(std::current_exception());
    try {
      throw to_script_error(env, failure);
    } catch (const Napi::Error&) {
      throw;
    } catch (...) {
      // Not even the error object could be made: nothing native may escape.
      napi_throw_range_error(env, "out_of_memory", "out of memory");
      return Napi::Value();
    }
  }
}

Napi::Value call_entry_async(const Napi::CallbackInfo& info) {
  const auto& row = *static_cast<const FunctionRow*>(info.Data());
  Napi::Env env = info.Env();
  Napi::Promise::Deferred deferred = Napi::Promise::Deferred::New(env);

  if (const std::string message = first_failed_check(row, info); !message.empty()) {
    deferred.Reject(Napi::TypeError::New(env, message).Value());
    return deferred.Promise();
  }
  try {
    row.binding.start(info, deferred);
  } catch (...) {
    // A conversion failed on the calling thread; nothing was queued.
    deferred.Reject(current_failure(env));
  }
  return deferred.Promise();
}

}  // namespace vault_addon
