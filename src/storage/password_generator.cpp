#include "storage/password_generator.hpp"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <vector>

#include "storage/sealing.hpp"

namespace vault_storage {

SecretString random_password(std::uint32_t count, std::string_view population) {
  SecretString password;
  if (population.empty() || count == 0) return password;
  if (count > max_password_size) {
    throw SizeOutOfRange("password size exceeds " + std::to_string(max_password_size));
  }
  require_sodium();
  // Sized first, so that nothing can throw once the words are drawn.
  password.resize(count);

  // One draw from the system generator keys a ChaCha20 stream that gives all
  // the words: the system call is made once, not once per 256 bytes.
  std::array<unsigned char, randombytes_SEEDBYTES> seed;
  randombytes_buf(seed.data(), seed.size());
  std::vector<std::uint32_t> words(count);
  randombytes_buf_deterministic(words.data(), words.size() * sizeof(std::uint32_t), seed.data());
  sodium_memzero(seed.data(), seed.size());

  // A plain modulo picks each byte; for every population shorter than 2^32
  // bytes, the 32-bit one gives the same index and is the faster division.
  if (population.size() <= UINT32_MAX) {
    const auto size = static_cast<std::uint32_t>(population.size());
    for (std::uint32_t index = 0; index < count; ++index) {
      password[index] = population[words[index] % size];
    }
  } else {
    for (std::uint32_t index = 0; index < count; ++index) {
      password[index] = population[words[index] % population.size()];
    }
  }
  sodium_memzero(words.data(), words.size() * sizeof(std::uint32_t));
  return password;
}

}  // namespace vault_storage
