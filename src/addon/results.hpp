#pragma once
// How the result of a plain C++ call goes back to the script.

#include <cstddef>
#include <string>
#include <string_view>

#include <napi.h>

#include "calls/script_error.hpp"
#include "calls/transport_text.hpp"
#include "storage/secret.hpp"

namespace vault_addon {

// The longest result text, in bytes, that the module hands over. The host
// has a limit of its own (V8: about 2^29 characters on 64-bit hosts), which
// it reports as a bare failure; both become result_too_large. Only a build
// for the tests sets a smaller one, so that they reach it without huge files.
#ifdef BRIDGE_RESULT_LIMIT
inline constexpr std::size_t result_limit = BRIDGE_RESULT_LIMIT;
#else
inline constexpr std::size_t result_limit = static_cast<std::size_t>(-1);
#endif

[[noreturn]] inline void refuse_result(std::size_t size) {
  throw vault_calls::ResultTooLarge("the result of " + std::to_string(size) +
                                    " bytes is longer than the host's longest string");
}

inline void require_within_limit(std::size_t size) {
  if (size > result_limit) refuse_result(size);
}

// The string made with status, or the failure: result_too_large where the
// host refused it without an exception of its own.
inline Napi::Value made_string(Napi::Env env, napi_status status, napi_value value,
                               std::size_t size) {
  if (status == napi_ok) return Napi::Value(env, value);
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) throw Napi::Error::New(env);
  refuse_result(size);
}

inline Napi::Value to_script(Napi::Env env, bool result) { return Napi::Boolean::New(env, result); }

// String results can hold entries or data texts: wiped once handed over, and
// also when the host refuses them.
inline Napi::Value to_script(Napi::Env env, std::string&& result) {
  struct Wiped {
    std::string& text;
    ~Wiped() { vault_storage::wipe(text); }
  } wiped{result};
  require_within_limit(result.size());
  napi_value value = nullptr;
  const napi_status status = napi_create_string_utf8(env, result.data(), result.size(), &value);
  return made_string(env, status, value, result.size());
}

// Transport texts are ASCII: one byte per character, no wiping needed.
inline Napi::Value to_script(Napi::Env env, vault_calls::TransportText&& result) {
  require_within_limit(result.size());
  napi_value value = nullptr;
  const napi_status status = napi_create_string_latin1(env, result.data(), result.size(), &value);
  return made_string(env, status, value, result.size());
}

}  // namespace vault_addon
