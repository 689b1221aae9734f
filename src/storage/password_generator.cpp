#include "storage/password_generator.hpp"

#include <sodium.h>

#include <vector>

#include "storage/sealing.hpp"

namespace vault_storage {

std::string random_password(std::uint32_t count, std::string_view population) {
  std::string password;
  if (population.empty() || count == 0) return password;
  if (count > max_password_size) {
    throw SizeOutOfRange("password size exceeds " + std::to_string(max_password_size));
  }
  require_sodium();

  // One draw for the whole password; a plain modulo picks each byte.
  std::vector<std::uint32_t> words(count);
  randombytes_buf(words.data(), words.size() * sizeof(std::uint32_t));
  password.reserve(count);
  for (const std::uint32_t word : words) password += population[word % population.size()];
  sodium_memzero(words.data(), words.size() * sizeof(std::uint32_t));
  return password;
}

}  // namespace vault_storage
