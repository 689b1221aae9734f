#pragma once
// A vault method on the host's thread pool, in the attempts of pool_call.hpp:
// a save that finds its lock held ends the attempt (the vault's saves never
// wait on a pool thread), and the script thread runs the work again after a
// pause, until the lock deadline: then database_busy.

#include <utility>

#include <napi.h>

#include "addon/frame.hpp"
#include "addon/freed_memory.hpp"
#include "addon/pool_call.hpp"
#include "addon/vault_values.hpp"

namespace vault_addon {

// A promise rejected with the failure in flight: the arguments of a method are
// converted on the script's thread, and a fault there must reach the script
// as a rejection too.
inline Napi::Value rejected_now(Napi::Env env) {
  Napi::Promise::Deferred deferred = Napi::Promise::Deferred::New(env);
  deferred.Reject(current_failure(env));
  return deferred.Promise();
}

// Body's answer, or the rejection of what it threw.
template <class Body>
Napi::Value settled_now(Napi::Env env, Body body) {
  try {
    return body();
  } catch (...) {
    return rejected_now(env);
  }
}

// Queues work and answers its promise, settled through settle.
template <class Work, class Settle>
Napi::Value run_on_pool(Napi::Env env, Work work, Settle settle, FreedMemory freed) {
  Napi::Promise::Deferred deferred = Napi::Promise::Deferred::New(env);
  queue_on_pool(env, "bridge_vault", deferred, freed, RetryState{}, std::move(work),
                std::move(settle));
  return deferred.Promise();
}

// The same with the answer made a script value by to_script.
template <class Work>
Napi::Value run_on_pool(Napi::Env env, Work work, FreedMemory freed = FreedMemory::kept) {
  using Result = decltype(work());
  return run_on_pool(
      env, std::move(work),
      [](Napi::Env script, Result&& result) { return to_script(script, std::move(result)); }, freed);
}

}  // namespace vault_addon
