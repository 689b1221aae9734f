// derive_key <passphrase in hex> <salt in hex>: prints, in hex, the key that
// the module derives from them, so that a test can look for the key in a
// process's memory without the module ever handing a key out.
#include <cstdio>
#include <string>
#include <string_view>

#include <sodium.h>

#include "storage/key_derivation.hpp"

namespace {

bool from_hex(std::string_view hex, std::string& bytes) {
  bytes.resize(hex.size() / 2);
  std::size_t written = 0;
  return sodium_hex2bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), hex.data(),
                        hex.size(), nullptr, &written, nullptr) == 0 &&
         written == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  std::string passphrase;
  std::string salt;
  if (argc != 3 || !from_hex(argv[1], passphrase) || !from_hex(argv[2], salt)) {
    std::fprintf(stderr, "usage: derive_key <passphrase in hex> <salt in hex>\n");
    return 2;
  }
  const vault_storage::DerivedKey key = vault_storage::derive_key(passphrase, salt);
  char hex[2 * vault_storage::key_size + 1];
  sodium_bin2hex(hex, sizeof hex, key.key(), vault_storage::key_size);
  std::printf("%s\n", hex);
  return 0;
}
