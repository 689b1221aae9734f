#pragma once
// What every call works with besides its arguments: where the files are, the
// file system that writes them, the clock and the key derivation. Scripts get
// the real ones; tests substitute a temporary storage root, a failing file
// system, a scripted clock or a counting derivation.

#include <string_view>

#include "bridge/core/storage_location.hpp"
#include "data/timestamp.hpp"
#include "storage/file_system.hpp"
#include "storage/sealed_file.hpp"
#include "storage/sealing.hpp"

namespace vault_bridge {

struct CallContext {
  StorageLocation storage;
  const vault_storage::FileSystem* files = &vault_storage::posix_file_system();
  const vault_data::Clock* clock = &vault_data::system_clock();
  vault_storage::KeyDerivation derive = vault_storage::derive_key;

  // The sealed file that a name denotes.
  vault_storage::SealedFile file_of(std::string_view name) const {
    return vault_storage::SealedFile(storage.path_of(name), *files);
  }
};

}  // namespace vault_bridge
