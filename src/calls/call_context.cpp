#include "calls/call_context.hpp"

#include <optional>

#include "storage/native_file_system.hpp"
#include "storage/side_by_side.hpp"

namespace vault_calls {

namespace {

using vault_storage::DerivedKey;

// The key, or nothing when the derivation could not have its memory; any
// other failure is thrown.
std::optional<DerivedKey> unless_short_of_memory(const CallContext& context,
                                                 std::string_view passphrase,
                                                 std::string_view salt) {
  try {
    return context.derive(passphrase, salt);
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
  // Any failure but a lack of memory goes up, the first one's first, once
  // both derivations are over.
  std::optional<DerivedKey> second_key;
  std::optional<DerivedKey> first_key = vault_storage::side_by_side(
      [&] { return unless_short_of_memory(*this, first_passphrase, first_salt); },
      [&] { second_key = unless_short_of_memory(*this, second_passphrase, second_salt); });
  // One that lacked memory while the other held its own is derived again
  // alone, so two at once never fail where one after the other would not.
  if (!first_key) first_key.emplace(derive(first_passphrase, first_salt));
  if (!second_key) second_key.emplace(derive(second_passphrase, second_salt));
  return {std::move(*first_key), std::move(*second_key)};
}

}  // namespace vault_calls
