/*
 * Holds a vault's secrets behind one mutex and hands them out for one call at a time. Expiry has
 * no timer: use compares the caller's time with both lifetimes and drops the secrets before it
 * throws.
 */
#include "calls/vault/vault_session.hpp"

#include "calls/vault/vault_errors.hpp"

namespace vault_calls {

VaultSession::VaultSession(const vault_storage::DerivedKey& key, std::string_view passphrase,
                           VaultLifetimes lifetimes, vault_data::Timestamp now)
    : secrets_(Secrets{vault_storage::GuardedKey(key), vault_storage::GuardedBytes(passphrase)}),
      lifetimes_(lifetimes),
      unlocked_at_(now),
      last_use_(now) {}

SessionKey VaultSession::use(vault_data::Timestamp now) {
  const std::lock_guard<std::mutex> guard(mutex_);
  // Both limits are inclusive: with idle at 600000000 ticks (60 s), a call exactly 60 s after the
  // last one already finds the vault locked.
  if (secrets_ && (now - last_use_ >= lifetimes_.idle || now - unlocked_at_ >= lifetimes_.max_age)) {
    secrets_.reset();
  }
  if (!secrets_) throw VaultLocked();
  last_use_ = now;
  return {secrets_->key.use(), secrets_->passphrase.copy()};
}

void VaultSession::replace(const vault_storage::DerivedKey& key, std::string_view passphrase) {
  const std::lock_guard<std::mutex> guard(mutex_);
  if (secrets_) secrets_.emplace(Secrets{vault_storage::GuardedKey(key), vault_storage::GuardedBytes(passphrase)});
}

void VaultSession::lock() noexcept {
  const std::lock_guard<std::mutex> guard(mutex_);
  secrets_.reset();
}

bool VaultSession::unlocked() const {
  const std::lock_guard<std::mutex> guard(mutex_);
  return secrets_.has_value();
}

}  // namespace vault_calls
