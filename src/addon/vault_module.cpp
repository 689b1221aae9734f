// Registration of the module "bridge_vault": open and create, each answering
// a promise of a vault object whose methods run on the host's thread pool.

#include <napi.h>

#include <chrono>
#include <memory>

#include "addon/script_environment.hpp"
#include "addon/vault_handle.hpp"
#include "addon/vault_values.hpp"
#include "addon/vault_worker.hpp"
#include "calls/call_context.hpp"
#include "calls/remembered_keys.hpp"

namespace {

using vault_calls::Vault;

// The lifetimes in whole milliseconds (lib/vault.js checked their range).
vault_calls::VaultLifetimes lifetimes_of(const Napi::CallbackInfo& info) {
  const auto milliseconds = [&](std::size_t index) {
    return std::chrono::milliseconds(info[index].As<Napi::Number>().Int64Value());
  };
  return {milliseconds(2), milliseconds(3)};
}

// The vault's derivation and reading on the pool; the handle made back here.
template <std::unique_ptr<Vault> (*Unlock)(vault_calls::CallContext, std::string_view,
                                           std::string_view, vault_calls::VaultLifetimes)>
Napi::Value start_unlock(const Napi::CallbackInfo& info) {
  std::string text = vault_addon::utf8_argument(info[1]);
  auto passphrase = std::make_shared<vault_storage::SecretString>(text.data(), text.size());
  vault_storage::wipe(text);
  // The storage location as the environment gives it when the script calls.
  // The vault's saves never wait for a lock on a pool thread (vault_worker.hpp).
  vault_calls::CallContext context = vault_calls::CallContext::for_current_user();
  context.wait.waiting = vault_storage::LockWaiting::never;
  auto keys = std::make_shared<vault_calls::RememberedKeys>();
  return vault_addon::run_on_pool(
      info.Env(),
      [context, keys, name = vault_addon::utf8_argument(info[0]), passphrase,
       lifetimes = lifetimes_of(info)] {
        vault_calls::CallContext attempt = context;
        attempt.remembered_keys = keys.get();
        return std::shared_ptr<Vault>(Unlock(attempt, name, passphrase->view(), lifetimes));
      },
      [](Napi::Env env, std::shared_ptr<Vault>&& vault) -> Napi::Value {
        return vault_addon::VaultHandle::make(env, std::move(vault));
      },
      vault_addon::FreedMemory::kept);
}

// open(name, passphrase, idleMilliseconds, maxAgeMilliseconds) and the same for create.
template <std::unique_ptr<Vault> (*Unlock)(vault_calls::CallContext, std::string_view,
                                           std::string_view, vault_calls::VaultLifetimes)>
Napi::Value unlock(const Napi::CallbackInfo& info) {
  return vault_addon::settled_now(info.Env(), [&] { return start_unlock<Unlock>(info); });
}

Napi::Object init_bridge_vault(Napi::Env env, Napi::Object exports) {
  vault_addon::attach_environment(env);
  vault_addon::VaultHandle::define(env);
  exports.Set("open", Napi::Function::New<unlock<&Vault::open>>(env, "open"));
  exports.Set("create", Napi::Function::New<unlock<&Vault::create>>(env, "create"));
  return exports;
}

}  // namespace

NODE_API_MODULE(bridge_vault, init_bridge_vault)
