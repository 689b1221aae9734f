#pragma once
// How the result of a plain C++ call goes back to the script.

#include <string>

#include <napi.h>

#include "calls/transport_text.hpp"
#include "storage/secret.hpp"

namespace vault_addon {

inline Napi::Value to_script(Napi::Env env, bool result) { return Napi::Boolean::New(env, result); }

// String results can hold entries or data texts: wiped once handed over.
inline Napi::Value to_script(Napi::Env env, std::string&& result) {
  Napi::Value value = Napi::String::New(env, result.data(), result.size());
  vault_storage::wipe(result);
  return value;
}

// Transport texts are ASCII: one byte per character, no wiping needed.
inline Napi::Value to_script(Napi::Env env, vault_calls::TransportText&& result) {
  napi_value value = nullptr;
  NAPI_THROW_IF_FAILED(env, napi_create_string_latin1(env, result.data(), result.size(), &value),
                       Napi::Value());
  return Napi::Value(env, value);
}

}  // namespace vault_addon
