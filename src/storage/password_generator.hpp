#pragma once
// Random passwords drawn from a population of bytes the caller chooses.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "storage/secret.hpp"

namespace vault_storage {

// The largest password size; larger requests throw SizeOutOfRange instead of
// exhausting memory (the word buffer takes 4 bytes per character).
inline constexpr std::uint32_t max_password_size = 16u * 1024u * 1024u;

class SizeOutOfRange : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

// count bytes, each population[r mod n] for a fresh random 32-bit word r; empty
// for an empty population or a count of 0, without drawing anything.
// The password is a secret: its buffer is wiped when dropped.
SecretString random_password(std::uint32_t count, std::string_view population);

}  // namespace vault_storage
