#include "calls/call_context.hpp"

#include <future>
#include <optional>
#include <system_error>

#include "storage/native_file_system.hpp"

namespace vault_calls {

namespace {

using vault_storage::DerivedKey;

// The key, or nothing when the derivation could not have its memory; any
// other failure is thrown.
std::optional<DerivedKey> derived_unless_short_of_memory(std::future<DerivedKey>& pending) {
  try {
    return pending.get();
  } catch (const vault_storage::KeyDerivationFailed&) {
    return std::nullopt;
  }
}

}  // namespace

CallContext CallContext::for_current_user() {
  return CallContext{StorageLocation::for_current_user(), &vault_storage::native_file_system(),
                     &vault_storage::argon2id_derivation(), &vault_data::system_clock(),
                     &vault_storage::system_uptime_clock()};
}

std::pair<DerivedKey, DerivedKey> CallContext::derive_both(std::string_view first_passphrase,
                                                          std::string_view first_salt,
                                                          std::string_view second_passphrase,
                                                          std::string_view second_salt) const {
  if (first_passphrase == second_passphrase && first_salt == second_salt) {
    DerivedKey key = derive(first_passphrase, first_salt);
    return {key, key};
  }
  const auto derive_second = [&] { return derive(second_passphrase, second_salt); };
  std::future<DerivedKey> second;
  try {
    second = std::async(std::launch::async, derive_second);
  } catch (const std::system_error&) {
    // No thread to be had: one after the other, as a single thread would.
    DerivedKey first_key = derive(first_passphrase, first_salt);
    return {std::move(first_key), derive_second()};
  }
  // Any failure but a lack of memory goes up from here, once the second
  // derivation is over too (the future waits for it as it goes).
  std::optional<DerivedKey> first_key;
  try {
    first_key.emplace(derive(first_passphrase, first_salt));
  } catch (const vault_storage::KeyDerivationFailed&) {
  }
  std::optional<DerivedKey> second_key = derived_unless_short_of_memory(second);
  // One that lacked memory while the other held its own is derived again
  // alone, so two at once never fail where one after the other would not.
  if (!first_key) first_key.emplace(derive(first_passphrase, first_salt));
  if (!second_key) second_key.emplace(derive_second());
  return {std::move(*first_key), std::move(*second_key)};
}

}  // namespace vault_calls
