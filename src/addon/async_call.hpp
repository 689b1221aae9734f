#pragma once
// The asynchronous form of a bound call, on node-addon-api's AsyncWorker: the
// arguments are converted (copied, strings into wiped buffers) on the calling
// thread when the call is made, the plain C++ call runs on the host's thread
// pool, and its result or failure becomes a script value back on the calling
// thread, through the same conversions and error description as the
// synchronous frame.
//
// No attempt waits for a lock on a pool thread: the call's saves try their
// lock once (LockWaiting::never). When another save holds it, the attempt
// ends, and the calling thread runs the call again after a short pause (a
// script timer), with the keys it derived kept, until the lock deadline from
// its first attempt has passed; then it rejects with database_busy.

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include <napi.h>

#include "addon/freed_memory.hpp"
#include "addon/frame.hpp"
#include "addon/lock_retry.hpp"
#include "addon/results.hpp"
#include "calls/call_context.hpp"
#include "calls/remembered_keys.hpp"
#include "calls/script_error.hpp"
#include "storage/lock_wait.hpp"
#include "storage/secret.hpp"

namespace vault_addon {

inline void wipe_result(bool&) noexcept {}
inline void wipe_result(std::string& result) noexcept { vault_storage::wipe(result); }
inline void wipe_result(vault_calls::TransportText&) noexcept {}  // holds no secret

// The call context among the converted arguments, if the call takes one.
template <class... Converted>
vault_calls::CallContext* context_among(std::tuple<Converted...>& arguments) noexcept {
  if constexpr ((std::is_same_v<Converted, vault_calls::CallContext> || ...)) {
    return &std::get<vault_calls::CallContext>(arguments);
  } else {
    return nullptr;
  }
}

// What every attempt of one call shares: its arguments, its promise, the
// keys it derived and when its first attempt began.
template <class Arguments>
struct CallState {
  template <class Convert>
  CallState(const Napi::CallbackInfo& info, const char* call_name, FreedMemory freed_memory,
            Napi::Promise::Deferred promise, Convert convert)
      : arguments(convert(info)), deferred(promise), name(call_name), freed(freed_memory) {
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
  Napi::Promise::Deferred deferred;
  const char* name;
  FreedMemory freed;
  vault_calls::RememberedKeys keys;
  RetryState retry;
};

// Arguments is the tuple of converted arguments, Call the function that runs
// the plain C++ call over them on the worker thread. One worker is one attempt.
template <class Result, class Arguments, Result (*Call)(Arguments&)>
class CallWorker final : public Napi::AsyncWorker {
 public:
  using State = CallState<Arguments>;

  // The first attempt of a call.
  template <class Convert>
  CallWorker(const Napi::CallbackInfo& info, const char* name, FreedMemory freed,
             Napi::Promise::Deferred deferred, Convert convert)
      : Napi::AsyncWorker(info.Env(), name),
        state_(std::make_shared<State>(info, name, freed, deferred, convert)) {}

  // A later attempt of the same call.
  CallWorker(Napi::Env env, std::shared_ptr<State> state)
      : Napi::AsyncWorker(env, state->name), state_(std::move(state)) {}

  ~CallWorker() override {
    if (result_) wipe_result(*result_);
  }

 protected:
  void Execute() override {
    const FreedMemoryReturned returned(state_->freed);
    try {
      result_.emplace(Call(state_->arguments));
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
        state_->deferred.Resolve(to_script(env, std::move(*result_)));
      } else if (!(busy_ && retry_later(env))) {
        state_->deferred.Reject(to_script_error(env, failure_).Value());
      }
    } catch (...) {
      state_->deferred.Reject(current_failure(env));
    }
  }

 private:
  // Sets a script timer for the next attempt; false once the deadline has passed.
  bool retry_later(Napi::Env env) {
    return retry_after_pause(env, state_->retry, [state = state_](Napi::Env script) {
      try {
        (new CallWorker(script, state))->Queue();
      } catch (...) {
        state->deferred.Reject(current_failure(script));
      }
    });
  }

  std::shared_ptr<State> state_;
  std::optional<Result> result_;
  bool busy_ = false;
  vault_calls::ScriptError failure_;
};

}  // namespace vault_addon
