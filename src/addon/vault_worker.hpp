#pragma once
// One vault method on the host's thread pool: the work runs there, and its
// answer or failure settles a promise back on the script's thread, through
// the same error description as every other call. A save that finds its lock
// held ends the attempt (the vault's saves never wait on a pool thread); the
// script thread runs the work again after a pause, as the non-blocking
// module does (lock_retry.hpp), until the lock deadline: then database_busy.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <napi.h>

#include "addon/frame.hpp"
#include "addon/freed_memory.hpp"
#include "addon/lock_retry.hpp"
#include "addon/vault_values.hpp"
#include "calls/script_error.hpp"
#include "storage/lock_wait.hpp"

namespace vault_addon {

// Settle turns the answer into a script value on the script's thread.
template <class Result>
struct VaultCall {
  std::function<Result()> work;
  std::function<Napi::Value(Napi::Env, Result&&)> settle;
  Napi::Promise::Deferred deferred;
  FreedMemory freed;
  RetryState retry;
};

// One attempt of a call.
template <class Result>
class VaultWorker final : public Napi::AsyncWorker {
 public:
  VaultWorker(Napi::Env env, std::shared_ptr<VaultCall<Result>> call)
      : Napi::AsyncWorker(env, "bridge_vault"), call_(std::move(call)) {}

 protected:
  void Execute() override {
    const FreedMemoryReturned returned(call_->freed);
    try {
      result_.emplace(call_->work());
    } catch (const vault_storage::FileBusy&) {
      busy_ = true;
      failure_ = vault_calls::describe_failure(std::current_exception());
    } catch (...) {
      failure_ = vault_calls::describe_failure(std::current_exception());
    }
  }

  void OnOK() override {
    Napi::Env env = Env();
    try {
      if (result_) {
        call_->deferred.Resolve(call_->settle(env, std::move(*result_)));
      } else if (!(busy_ && retry_later(env))) {
        call_->deferred.Reject(to_script_error(env, failure_).Value());
      }
    } catch (...) {
      call_->deferred.Reject(current_failure(env));
    }
    // Answers may hold entries: they go now, and their members wipe them.
    result_.reset();
  }

 private:
  bool retry_later(Napi::Env env) {
    return retry_after_pause(env, call_->retry, [call = call_](Napi::Env script) {
      try {
        (new VaultWorker(script, call))->Queue();
      } catch (...) {
        call->deferred.Reject(current_failure(script));
      }
    });
  }

  std::shared_ptr<VaultCall<Result>> call_;
  std::optional<Result> result_;
  bool busy_ = false;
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

// Queues the first attempt of work and answers its promise, settled through
// settle. Work runs once per attempt, so what it keeps across them (the keys
// it derived) lives in its own captures.
template <class Work, class Settle>
Napi::Value run_on_pool(Napi::Env env, Work work, Settle settle, FreedMemory freed) {
  using Result = decltype(work());
  Napi::Promise::Deferred deferred = Napi::Promise::Deferred::New(env);
  auto call = std::make_shared<VaultCall<Result>>(
      VaultCall<Result>{std::move(work), std::move(settle), deferred, freed, RetryState{}});
  // The worker deletes itself once it has settled the deferred or handed on.
  (new VaultWorker<Result>(env, std::move(call)))->Queue();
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
