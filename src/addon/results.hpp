#pragma once
// How the result of a plain C++ call goes back to the script.

#include <string>

#include <napi.h>

#include "storage/secret.hpp"

namespace vault_addon {

inline Napi::Value to_script(Napi::Env env, bool result) { return Napi::Boolean::New(env, result); }

// String results can hold entries or data texts: wiped once handed over.
inline Napi::Value to_script(Napi::Env env, std::string&& result) {
  Napi::Value value = Napi::String::New(env, result.data(), result.size());
  vault_storage::wipe(result);
  return value;
}

}  // namespace vault_addon
