/*
 * Ends a vault's session when a lifetime runs out, which takes effect only once a method looks at
 * the clock. PendingCall objects drive the count that holds off the idle time, and use() hands a
 * method its key, passphrase and document together with such a call. After construction, the
 * secrets and the count are touched only under the one mutex.
 */
#include "calls/vault/vault_session.hpp"

#include <algorithm>

#include "calls/vault/vault_errors.hpp"

namespace vault_calls {

PendingCall::PendingCall(VaultSession& session) noexcept : session_(&session) {
  session.call_made();
}

PendingCall::~PendingCall() {
  if (session_) session_->call_settled();
}

VaultSession::VaultSession(const vault_storage::DerivedKey& key, std::string_view passphrase,
                           VaultLifetimes lifetimes, const vault_storage::UptimeClock& clock,
                           std::chrono::nanoseconds derived_at)
    : secrets_(Secrets{vault_storage::GuardedKey(key), vault_storage::GuardedBytes(passphrase), {}}),
      lifetimes_(lifetimes),
      clock_(clock),
      derived_at_(derived_at),
      last_call_(clock.now()) {}

// Pending calls hold off the idle limit but not the age. With idle at 5 minutes and the last call
// 6 minutes ago, a count of 0 ends the session and a count of 1 does not.
void VaultSession::end_if_expired(std::chrono::nanoseconds now) noexcept {
  const bool too_old = now - derived_at_ >= lifetimes_.max_age;
  const bool idle = pending_calls_ == 0 && now - last_call_ >= lifetimes_.idle;
  if (too_old || idle) secrets_.reset();
}

std::shared_ptr<const HeldDocument> VaultSession::end() noexcept {
  std::shared_ptr<const HeldDocument> document;
  if (secrets_) document = std::move(secrets_->document);
  secrets_.reset();
  return document;
}

void VaultSession::call_made() noexcept {
  const std::lock_guard<std::mutex> guard(mutex_);
  const std::chrono::nanoseconds now = clock_.now();
  // Must run before the count goes up, or the new call would hide an idle time that has already
  // run out.
  end_if_expired(now);
  ++pending_calls_;
  last_call_ = now;
}

void VaultSession::call_settled() noexcept {
  const std::lock_guard<std::mutex> guard(mutex_);
  const std::chrono::nanoseconds now = clock_.now();
  end_if_expired(now);
  // A settle without its call changes nothing.
  if (pending_calls_ == 0) return;
  --pending_calls_;
  last_call_ = now;
}

SessionKey VaultSession::use() {
  // Made before the guard because its constructor takes the same mutex, which is not recursive.
  // When the throw below unwinds, the guard goes first, so the destructor can take the mutex
  // again.
  PendingCall call(*this);
  const std::lock_guard<std::mutex> guard(mutex_);
  end_if_expired(clock_.now());
  if (!secrets_) throw VaultLocked();
  return {std::move(call), secrets_->key.use(), secrets_->passphrase.copy(), secrets_->document};
}

std::optional<std::chrono::nanoseconds> VaultSession::check() noexcept {
  const std::lock_guard<std::mutex> guard(mutex_);
  const std::chrono::nanoseconds now = clock_.now();
  end_if_expired(now);
  if (!secrets_) return std::nullopt;
  std::chrono::nanoseconds left = derived_at_ + lifetimes_.max_age - now;
  // With 10 minutes left of the age and 3 of the idle time this gives 3, or 10 while a call is
  // pending.
  if (pending_calls_ == 0) left = std::min(left, last_call_ + lifetimes_.idle - now);
  return left;
}

void VaultSession::replace(const vault_storage::DerivedKey& key, std::string_view passphrase) {
  // Declared before the guard, so destroyed after it: a last reference is not let go under the
  // mutex.
  std::shared_ptr<const HeldDocument> dropped;
  const std::lock_guard<std::mutex> guard(mutex_);
  if (!secrets_) return;
  // The caller holds the document of the new key once it has one.
  dropped = end();
  secrets_.emplace(Secrets{vault_storage::GuardedKey(key), vault_storage::GuardedBytes(passphrase), {}});
}

void VaultSession::hold(std::shared_ptr<const HeldDocument> document) noexcept {
  const std::lock_guard<std::mutex> guard(mutex_);
  if (secrets_) std::swap(secrets_->document, document);
  // The document let go here is wiped once the mutex is free again.
}

void VaultSession::let_go(const HeldDocument* document) noexcept {
  std::shared_ptr<const HeldDocument> dropped;
  const std::lock_guard<std::mutex> guard(mutex_);
  // Compared by address, so a newer document held meanwhile stays.
  if (secrets_ && secrets_->document.get() == document) dropped = std::move(secrets_->document);
}

void VaultSession::lock() noexcept {
  std::shared_ptr<const HeldDocument> dropped;
  const std::lock_guard<std::mutex> guard(mutex_);
  dropped = end();
}

bool VaultSession::unlocked() const {
  const std::lock_guard<std::mutex> guard(mutex_);
  return secrets_.has_value();
}

}  // namespace vault_calls
