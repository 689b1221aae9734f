#pragma once
// The asynchronous form of a bound call: the arguments are converted (copied,
// strings into wiped buffers) on the calling thread when the call is made,
// the plain C++ call runs on the host's thread pool in attempts that never
// wait for a lock there (pool_call.hpp), and its result or failure becomes a
// script value back on the calling thread, through the same conversions and
// error description as the synchronous frame.

#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include <napi.h>

#include "addon/freed_memory.hpp"
#include "addon/pool_call.hpp"
#include "addon/results.hpp"
#include "calls/call_context.hpp"
#include "calls/remembered_keys.hpp"
#include "storage/lock_wait.hpp"

namespace vault_addon {

// The call context among the converted arguments, if the call takes one.
template <class... Converted>
vault_calls::CallContext* context_among(std::tuple<Converted...>& arguments) noexcept {
  if constexpr ((std::is_same_v<Converted, vault_calls::CallContext> || ...)) {
    return &std::get<vault_calls::CallContext>(arguments);
  } else {
    return nullptr;
  }
}

// What every attempt of one call shares: its arguments and the keys it derived.
template <class Arguments>
struct CallState {
  template <class Convert>
  CallState(const Napi::CallbackInfo& info, Convert convert) : arguments(convert(info)) {
    if (vault_calls::CallContext* context = context_among(arguments)) {
      context->wait.waiting = vault_storage::LockWaiting::never;
      context->remembered_keys = &keys;
      retry.clock = context->wait.clock;
    }
    retry.started = retry.clock->now();
  }
  CallState(const CallState&) = delete;
  CallState& operator=(const CallState&) = delete;

  Arguments arguments;
  vault_calls::RememberedKeys keys;
  RetryState retry;
};

// Arguments is the tuple of converted arguments, Call the function that runs
// the plain C++ call over them on a pool thread.
template <class Result, class Arguments, Result (*Call)(Arguments&), class Convert>
void start_call(const Napi::CallbackInfo& info, const char* name, FreedMemory freed,
                Napi::Promise::Deferred deferred, Convert convert) {
  auto state = std::make_shared<CallState<Arguments>>(info, convert);
  queue_on_pool(
      info.Env(), name, deferred, freed, state->retry, [state] { return Call(state->arguments); },
      [](Napi::Env env, Result&& result) { return to_script(env, std::move(result)); });
}

}  // namespace vault_addon
