#pragma once
// One call of a non-blocking module on the host's thread pool, in attempts:
// each attempt runs the work there (node-addon-api's AsyncWorker), and its
// answer or failure settles the promise back on the script's thread, through
// the same error description as the synchronous frame.
//
// No attempt waits for a lock on a pool thread: the work's saves try their
// lock once (LockWaiting::never). When another save holds it, the attempt
// ends with FileBusy and the script thread starts the next one after a short
// pause (lock_retry.hpp), until the lock deadline from the first attempt has
// passed; then the promise rejects with database_busy. Work runs once per
// attempt, so what it keeps across attempts (the keys it derived) lives in
// its own captures.
//
// An attempt clears the pool thread's stack below it when its work ends
// (vault_storage::StackWiped), whatever the work did there.
//
// The environment may close while work runs (a worker ended, an exit
// handler). The work runs to its end on the pool thread, so a save lands
// whole or not at all; its settlement is dropped, and its answer wiped, with
// no call into JavaScript. Nothing a settlement throws leaves the completion:
// libuv has no one to catch it, and the host would abort.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <napi.h>

#include "addon/frame.hpp"
#include "addon/freed_memory.hpp"
#include "addon/lock_retry.hpp"
#include "addon/script_environment.hpp"
#include "calls/script_error.hpp"
#include "calls/transport_text.hpp"
#include "storage/lock_wait.hpp"
#include "storage/secret.hpp"
#include "storage/stack_wipe.hpp"

namespace vault_addon {

// Answers that hold secrets in a plain string are wiped once handed over;
// the rest hold none, or wipe themselves.
inline void wipe_result(std::string& result) noexcept { vault_storage::wipe(result); }
template <class Result>
void wipe_result(Result&) noexcept {}

template <class Result>
struct PoolCall {
  const char* name;
  std::function<Result()> work;
  // Turns the answer into a script value on the script's thread.
  std::function<Napi::Value(Napi::Env, Result&&)> settle;
  Napi::Promise::Deferred deferred;
  FreedMemory freed;
  RetryState retry;
  std::shared_ptr<const EnvironmentLife> environment;
};

// One attempt.
template <class Result>
class PoolWorker final : public Napi::AsyncWorker {
 public:
  PoolWorker(Napi::Env env, std::shared_ptr<PoolCall<Result>> call)
      : Napi::AsyncWorker(env, call->name), call_(std::move(call)) {}

  ~PoolWorker() override {
    if (result_) wipe_result(*result_);
  }

 protected:
  void Execute() override {
    const vault_storage::StackWiped wiped(vault_storage::pool_work_stack_depth);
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

  void OnOK() override { settle_or_drop(); }
  // Only a failure that left Execute would come here; there is none.
  void OnError(const Napi::Error&) override { settle_or_drop(); }

 private:
  void settle_or_drop() noexcept {
    if (call_->environment->closing()) return;  // the answer is wiped with the worker
    Napi::Env env = Env();
    try {
      if (result_) {
        call_->deferred.Resolve(call_->settle(env, std::move(*result_)));
      } else if (!(busy_ && retry_later(env))) {
        call_->deferred.Reject(to_script_error(env, failure_).Value());
      }
    } catch (...) {
      try {
        call_->deferred.Reject(current_failure(env));
      } catch (...) {
        // JavaScript cannot be called: the environment's clean-up has begun
        // before its hook said so. The promise is dropped with it.
      }
    }
  }

  bool retry_later(Napi::Env env) {
    return retry_after_pause(env, call_->retry, [call = call_](Napi::Env script) {
      // The pause ended in a closing environment: no attempt starts.
      if (call->environment->closing()) return;
      try {
        (new PoolWorker(script, call))->Queue();
      } catch (...) {
        call->deferred.Reject(current_failure(script));
      }
    });
  }

  std::shared_ptr<PoolCall<Result>> call_;
  std::optional<Result> result_;
  bool busy_ = false;
  vault_calls::ScriptError failure_;
};

// Queues the first attempt of work, which settles deferred through settle.
// In a closing environment it throws EnvironmentClosing and queues nothing.
template <class Work, class Settle>
void queue_on_pool(Napi::Env env, const char* name, Napi::Promise::Deferred deferred,
                   FreedMemory freed, RetryState retry, Work work, Settle settle) {
  std::shared_ptr<const EnvironmentLife> environment = module_environment(env).life;
  refuse_when_closing(*environment);
  using Result = decltype(work());
  auto call = std::make_shared<PoolCall<Result>>(PoolCall<Result>{
      name, std::move(work), std::move(settle), deferred, freed, retry, std::move(environment)});
  // The worker deletes itself once it has settled the deferred or handed on.
  (new PoolWorker<Result>(env, std::move(call)))->Queue();
}

}  // namespace vault_addon
