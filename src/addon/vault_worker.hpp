#pragma once
// One vault method on the host's thread pool: the work runs there, and its
// answer or failure settles a promise back on the script's thread, through
// the same error description as every other call.

#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include <napi.h>

#include "addon/frame.hpp"
#include "addon/freed_memory.hpp"
#include "addon/vault_values.hpp"
#include "calls/script_error.hpp"

namespace vault_addon {

// Settle turns the answer into a script value on the script's thread.
template <class Result>
class VaultWorker final : public Napi::AsyncWorker {
 public:
  using Work = std::function<Result()>;
  using Settle = std::function<Napi::Value(Napi::Env, Result&&)>;

  VaultWorker(Napi::Env env, Napi::Promise::Deferred deferred, FreedMemory freed, Work work,
              Settle settle)
      : Napi::AsyncWorker(env, "bridge_vault"),
        deferred_(deferred),
        freed_(freed),
        work_(std::move(work)),
        settle_(std::move(settle)) {}

 protected:
  void Execute() override {
    const FreedMemoryReturned returned(freed_);
    try {
      result_.emplace(work_());
    } catch (...) {
      failure_ = vault_calls::describe_failure(std::current_exception());
    }
  }

  void OnOK() override {
    Napi::Env env = Env();
    try {
      if (result_) {
        deferred_.Resolve(settle_(env, std::move(*result_)));
      } else {
        deferred_.Reject(to_script_error(env, failure_).Value());
      }
    } catch (...) {
      deferred_.Reject(current_failure(env));
    }
    // Answers may hold entries: they go with the worker, whose members wipe them.
    result_.reset();
  }

 private:
  Napi::Promise::Deferred deferred_;
  FreedMemory freed_;
  Work work_;
  Settle settle_;
  std::optional<Result> result_;
  vault_calls::ScriptError failure_;
};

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
  using Result = decltype(work());
  Napi::Promise::Deferred deferred = Napi::Promise::Deferred::New(env);
  // The worker deletes itself once it has settled the deferred.
  auto* worker = new VaultWorker<Result>(env, deferred, freed, std::move(work), std::move(settle));
  worker->Queue();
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
