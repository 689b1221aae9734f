#pragma once
// Raw data files: any text sealed under a passphrase in the sealed file format.

#include <filesystem>
#include <string_view>

#include "storage/file_system.hpp"
#include "storage/key_derivation.hpp"
#include "storage/sealed_file.hpp"
#include "storage/secret.hpp"

namespace vault_storage {

// Seals data under a key from a new random salt and rewrites the file.
void write_data(const std::filesystem::path& path, std::string_view passphrase,
                std::string_view data, const FileSystem& files, const KeyDerivation& derivation);

// The two halves of write_data, for a caller that takes the file's lock
// between them: a key from a new random salt, then the sealing and the write.
[[nodiscard]] DerivedKey new_data_key(std::string_view passphrase, const KeyDerivation& derivation);
void write_data(const std::filesystem::path& path, std::string_view data, const DerivedKey& key,
                const FileSystem& files);

// The stored data; empty for a wrong passphrase, and empty without deriving a
// key when nothing exists at the path. Throws FileError ("exists") when the
// existence query fails for another reason than not-found.
SecretString read_data(const std::filesystem::path& path, std::string_view passphrase,
                       const FileSystem& files, const KeyDerivation& derivation);
// The same for a file read within its rules (the largest file a read takes).
SecretString read_data(const SealedFile& file, std::string_view passphrase,
                       const KeyDerivation& derivation);

}  // namespace vault_storage
