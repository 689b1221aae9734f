#include "bridge/addon/frame.hpp"

#include <exception>

#include "bridge/core/script_error.hpp"

namespace vault_bridge {
namespace {

bool passes(ArgumentType type, const Napi::Value& value) {
  switch (type) {
    case ArgumentType::String:
      return value.IsString();
    case ArgumentType::Number:
      return value.IsNumber();
    case ArgumentType::Unchecked:
      return true;
  }
  return false;
}

// The message of the first failing check, or nullptr when all pass.
const char* first_failed_check(const FunctionRow& row, const Napi::CallbackInfo& info) {
  if (info.Length() != row.count) return row.count_message;
  for (std::size_t i = 0; i < row.checks.size(); ++i) {
    if (!passes(row.checks[i].type, info[i])) return row.checks[i].message;
  }
  return nullptr;
}

Napi::Error to_script_error(Napi::Env env, const ScriptError& failure) {
  Napi::Error error = failure.kind == ScriptErrorKind::RangeError
                          ? Napi::RangeError::New(env, failure.message)
                          : Napi::Error::New(env, failure.message);
  error.Set("code", Napi::String::New(env, failure.code));
  return error;
}

}  // namespace

Napi::Value call_entry(const Napi::CallbackInfo& info) {
  const auto& row = *static_cast<const FunctionRow*>(info.Data());
  Napi::Env env = info.Env();

  if (const char* message = first_failed_check(row, info)) {
    Napi::TypeError::New(env, message).ThrowAsJavaScriptException();
    return env.Null();
  }

  try {
    return row.body(info);
  } catch (const Napi::Error&) {
    throw;  // the host's own error, thrown into the script by node-addon-api
  } catch (...) {
    const ScriptError failure = describe_failure(std::current_exception());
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

}  // namespace vault_bridge
