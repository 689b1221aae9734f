#include "addon/script_environment.hpp"

#include <utility>

#include "calls/script_error.hpp"

namespace vault_addon {
namespace {

// The clean-up hook holds its own share of the life: it may run after the
// instance data is gone, or never (the main thread's process.exit).
void close_at_cleanup(void* held) {
  auto* life = static_cast<std::shared_ptr<EnvironmentLife>*>(held);
  (*life)->close();
  delete life;
}

// process.prependListener("exit", ...), where the host has a process object.
void close_on_exit(Napi::Env env, const std::shared_ptr<EnvironmentLife>& life) {
  const Napi::Value process = env.Global().Get("process");
  if (!process.IsObject()) return;
  const Napi::Value prepend = process.As<Napi::Object>().Get("prependListener");
  if (!prepend.IsFunction()) return;
  Napi::Function listener =
      Napi::Function::New(env, [life](const Napi::CallbackInfo&) { life->close(); }, "closing");
  prepend.As<Napi::Function>().Call(process, {Napi::String::New(env, "exit"), listener});
}

}  // namespace

ModuleEnvironment& attach_environment(Napi::Env env) {
  auto* state = new ModuleEnvironment();
  env.SetInstanceData<ModuleEnvironment>(state);
  auto* held = new std::shared_ptr<EnvironmentLife>(state->life);
  if (napi_add_env_cleanup_hook(env, &close_at_cleanup, held) != napi_ok) {
    delete held;
    throw Napi::Error::New(env, "the module could not follow its environment's end");
  }
  close_on_exit(env, state->life);
  return *state;
}

ModuleEnvironment& module_environment(Napi::Env env) {
  return *env.GetInstanceData<ModuleEnvironment>();
}

void refuse_when_closing(const EnvironmentLife& life) {
  if (life.closing()) {
    throw vault_calls::EnvironmentClosing("the script environment is closing: no call starts now");
  }
}

}  // namespace vault_addon
