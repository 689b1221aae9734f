#pragma once
// The script object behind a Vault: each method queues its work on the
// host's thread pool. The vault is shared with the work in flight, so a
// collected object never pulls it from under a running method; the object's
// finalizer and the environment's clean-up (process exit, a worker's end)
// lock it, which wipes the key.

#include <memory>

#include <napi.h>

#include "calls/vault/vault.hpp"

namespace vault_addon {

class VaultHandle : public Napi::ObjectWrap<VaultHandle> {
 public:
  // The class, kept in the module's state for the environment (script_environment.hpp) for make.
  static Napi::Function define(Napi::Env env);
  // A new script object holding vault.
  static Napi::Object make(Napi::Env env, std::shared_ptr<vault_calls::Vault> vault);

  explicit VaultHandle(const Napi::CallbackInfo& info);
  ~VaultHandle() override;

 private:
  Napi::Value list(const Napi::CallbackInfo& info);
  Napi::Value get(const Napi::CallbackInfo& info);
  Napi::Value get_many(const Napi::CallbackInfo& info);
  Napi::Value history(const Napi::CallbackInfo& info);
  Napi::Value entries(const Napi::CallbackInfo& info);
  Napi::Value export_texts(const Napi::CallbackInfo& info);
  Napi::Value password_ages(const Napi::CallbackInfo& info);
  Napi::Value add(const Napi::CallbackInfo& info);
  Napi::Value edit(const Napi::CallbackInfo& info);
  Napi::Value remove(const Napi::CallbackInfo& info);
  Napi::Value rename(const Napi::CallbackInfo& info);
  Napi::Value restore(const Napi::CallbackInfo& info);
  Napi::Value add_many(const Napi::CallbackInfo& info);
  Napi::Value change_passphrase(const Napi::CallbackInfo& info);
  Napi::Value merge(const Napi::CallbackInfo& info);
  Napi::Value lock(const Napi::CallbackInfo& info);
  // The session's count of calls (lib/vault.js tells it when it queues a
  // call and when that settles), and its check of the lifetimes: both answer
  // the milliseconds until a lifetime can run out next, null when locked.
  Napi::Value call_made(const Napi::CallbackInfo& info);
  Napi::Value call_settled(const Napi::CallbackInfo& info);
  Napi::Value check(const Napi::CallbackInfo& info);

  // Method with every fault of its conversions as a rejection.
  template <Napi::Value (VaultHandle::*Method)(const Napi::CallbackInfo&)>
  Napi::Value guarded(const Napi::CallbackInfo& info);

  static void lock_at_cleanup(void* handle);

  std::shared_ptr<vault_calls::Vault> vault_;
  napi_env env_;
};

}  // namespace vault_addon
