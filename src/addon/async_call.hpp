#pragma once
// The asynchronous form of a bound call, on node-addon-api's AsyncWorker: the
// arguments are converted (copied, strings into wiped buffers) on the calling
// thread when the worker is made, the plain C++ call runs on the host's
// thread pool, and its result or failure becomes a script value back on the
// calling thread, through the same conversions and error description as the
// synchronous frame.

#include <exception>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include <napi.h>

#include "addon/freed_memory.hpp"
#include "addon/frame.hpp"
#include "addon/results.hpp"
#include "calls/script_error.hpp"
#include "storage/secret.hpp"

namespace vault_addon {

inline void wipe_result(bool&) noexcept {}
inline void wipe_result(std::string& result) noexcept { vault_storage::wipe(result); }
inline void wipe_result(vault_calls::TransportText&) noexcept {}  // holds no secret

// Arguments is the tuple of converted arguments, Call the function that runs
// the plain C++ call over them on the worker thread.
template <class Result, class Arguments, Result (*Call)(Arguments&)>
class CallWorker final : public Napi::AsyncWorker {
 public:
  template <class Convert>
  CallWorker(const Napi::CallbackInfo& info, const char* name, Napi::Promise::Deferred deferred,
             Convert convert)
      : Napi::AsyncWorker(info.Env(), name), arguments_(convert(info)), deferred_(deferred) {}

  ~CallWorker() override {
    if (result_) wipe_result(*result_);
  }

 protected:
  void Execute() override {
    const FreedMemoryReturned returned;
    try {
      result_.emplace(Call(arguments_));
    } catch (...) {
      failure_ = vault_calls::describe_failure(std::current_exception());
    }
  }

  void OnOK() override {
    Napi::Env env = Env();
    try {
      if (result_) {
        deferred_.Resolve(to_script(env, std::move(*result_)));
      } else {
        deferred_.Reject(to_script_error(env, failure_).Value());
      }
    } catch (...) {
      deferred_.Reject(current_failure(env));
    }
  }

 private:
  Arguments arguments_;
  Napi::Promise::Deferred deferred_;
  std::optional<Result> result_;
  vault_calls::ScriptError failure_;
};

}  // namespace vault_addon
