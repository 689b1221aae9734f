#pragma once
// Whether the script environment a module lives in (the main thread's or a
// worker's) is closing. It closes when its process emits "exit" (the loop
// ran dry, process.exit, a worker's process.exit) and when its clean-up
// begins (a worker's terminate()). From then on no call starts work on the
// thread pool, and work that ends settles nothing: JavaScript cannot be
// called any more, and a settlement that tried would end the whole process.
//
// The state is kept per environment in the module's instance data, so a
// worker that ends closes its own environment only.

#include <atomic>
#include <memory>

#include <napi.h>

namespace vault_addon {

class EnvironmentLife {
 public:
  bool closing() const noexcept { return closing_.load(std::memory_order_acquire); }
  void close() noexcept { closing_.store(true, std::memory_order_release); }

 private:
  std::atomic<bool> closing_{false};
};

// What a module keeps for one environment.
struct ModuleEnvironment {
  std::shared_ptr<EnvironmentLife> life = std::make_shared<EnvironmentLife>();
  // The class of the script objects the module makes (the vault's handle).
  Napi::FunctionReference object_class;
};

// Sets up the module's state for env: the "exit" listener (put before every
// listener there is, so that a call from any of them is refused) and the
// clean-up hook, which both close its life. Called once, from the module's init.
ModuleEnvironment& attach_environment(Napi::Env env);

// The state attach_environment set up for env.
ModuleEnvironment& module_environment(Napi::Env env);

// Throws EnvironmentClosing when env is closing: a call made then is refused
// before any work starts.
void refuse_when_closing(const EnvironmentLife& life);

}  // namespace vault_addon
