#pragma once
// The non-blocking modules' wait for a lock another save holds: no pool
// thread waits. The attempt ends with FileBusy, and the script thread starts
// the next one after a short pause (a script timer), until the lock deadline
// from the first attempt has passed.

#include <algorithm>
#include <chrono>
#include <functional>

#include <napi.h>

#include "storage/lock_wait.hpp"

namespace vault_addon {

// When one call's attempts began and how many retries it made.
struct RetryState {
  const vault_storage::WaitClock* clock = &vault_storage::steady_wait_clock();
  std::chrono::steady_clock::time_point started = clock->now();
  int retries = 0;
};

// Sets a script timer that runs again after the next pause; false, and no
// timer, once the deadline has passed.
inline bool retry_after_pause(Napi::Env env, RetryState& state,
                              std::function<void(Napi::Env)> again) {
  const auto waited = state.clock->now() - state.started;
  if (waited >= vault_storage::lock_deadline) return false;
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(vault_storage::lock_deadline - waited);
  const auto pause = std::min(vault_storage::lock_retry_delay(state.retries++), left);
  Napi::Function next = Napi::Function::New(
      env, [again = std::move(again)](const Napi::CallbackInfo& info) { again(info.Env()); });
  env.Global().Get("setTimeout").As<Napi::Function>().Call(
      {next, Napi::Number::New(env, static_cast<double>(pause.count()))});
  return true;
}

}  // namespace vault_addon
