#pragma once
// What a vault holds between calls: its key and passphrase in guarded memory,
// the document it last opened or saved, and the two lifetimes after which it
// lets them all go. The session is the one
// place that decides when they have run out, by the context's uptime clock
// (never going back, counting sleep); a script's timer only asks it to look.
// Safe to use from the script's thread and worker threads at once.

#include <chrono>
#include <mutex>
#include <memory>
#include <optional>
#include <string_view>

#include "calls/vault/held_document.hpp"
#include "storage/guarded_secret.hpp"
#include "storage/key_derivation.hpp"
#include "storage/secret.hpp"
#include "storage/uptime_clock.hpp"

namespace vault_calls {

struct VaultLifetimes {
  // With no call made and not yet settled, since the last one was made or settled.
  std::chrono::milliseconds idle;
  // Since the key was derived, however busy the vault is.
  std::chrono::milliseconds max_age;
};

class VaultSession;

// One call counted as pending from when it is made to when it settles: while
// any is, the session is not idle. Move only.
class PendingCall {
 public:
  explicit PendingCall(VaultSession& session) noexcept;
  PendingCall(PendingCall&& other) noexcept : session_(other.session_) { other.session_ = nullptr; }
  PendingCall& operator=(PendingCall&&) = delete;
  ~PendingCall();

 private:
  VaultSession* session_;
};

// The key of one method, the passphrase it came from, the document held when
// it began (none when nothing is held), and the method itself as a pending
// call for as long as it holds them.
struct SessionKey {
  PendingCall call;
  vault_storage::DerivedKey key;
  vault_storage::SecretString passphrase;
  std::shared_ptr<const HeldDocument> document;
};

class VaultSession {
 public:
  // derived_at: when the key was derived, on clock; the age counts from
  // then, the idle time from now (the end of the call that opened the vault).
  VaultSession(const vault_storage::DerivedKey& key, std::string_view passphrase,
               VaultLifetimes lifetimes, const vault_storage::UptimeClock& clock,
               std::chrono::nanoseconds derived_at);

  // A call made (a script queued it, or a method began without one): a
  // lifetime that ran out before it ends the session first. From now until
  // the matching call_settled the idle time does not run. Never throws.
  void call_made() noexcept;
  // The idle time starts again from now once no call is pending.
  void call_settled() noexcept;

  // The key for a method starting now, itself a call made. Throws VaultLocked
  // when locked or when a lifetime ran out (the secrets are dropped then).
  SessionKey use();

  // Ends the session when a lifetime has run out by now. Answers how long
  // until one can run out next (the idle time only while no call is
  // pending), or nullopt when locked.
  std::optional<std::chrono::nanoseconds> check() noexcept;

  // Takes over a new key and passphrase (a passphrase change, a merge under
  // the remote passphrase); a vault locked meanwhile stays locked.
  void replace(const vault_storage::DerivedKey& key, std::string_view passphrase);

  // Keeps document as the one held from now on, unless the session ended
  // meanwhile. It goes with the key; a method that still uses it keeps it
  // until that method ends.
  void hold(std::shared_ptr<const HeldDocument> document) noexcept;
  // Lets document go when it is the one held (a method found it stale).
  void let_go(const HeldDocument* document) noexcept;

  // Drops and wipes the secrets and the held document. Never throws.
  void lock() noexcept;

  bool unlocked() const;

 private:
  struct Secrets {
    vault_storage::GuardedKey key;
    vault_storage::GuardedBytes passphrase;
    std::shared_ptr<const HeldDocument> document;
  };

  // With mutex_ held: drops the secrets when a lifetime ran out by now.
  void end_if_expired(std::chrono::nanoseconds now) noexcept;
  // With mutex_ held: drops the secrets; the document they held is handed
  // back, to be let go (and wiped) once the mutex is.
  std::shared_ptr<const HeldDocument> end() noexcept;

  mutable std::mutex mutex_;
  std::optional<Secrets> secrets_;
  VaultLifetimes lifetimes_;
  const vault_storage::UptimeClock& clock_;
  std::chrono::nanoseconds derived_at_;
  std::chrono::nanoseconds last_call_;  // made or settled
  int pending_calls_ = 0;
};

}  // namespace vault_calls
