// The base64 decoder on any text, and the encoder on any bytes.
//
// Properties: a text the decoder accepts re-encodes to a canonical text that
// decodes to the same bytes; a text it refuses raises Base64DecodeError and
// nothing else; any bytes encode to a padded text of 4 characters per 3 bytes
// that decodes back to them.

#include <string>

#include "harness.hpp"
#include "storage/base64.hpp"

using fuzz_support::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz_support::text_of(data, size);

  const std::string encoded = vault_base_64::encode(input);
  require(encoded.size() == (input.size() + 2) / 3 * 4, "encoded length is 4 per 3 bytes");
  require(vault_base_64::decode(encoded) == input, "encoded bytes decode back");

  std::string decoded;
  try {
    decoded = vault_base_64::decode(input);
  } catch (const vault_base_64::Base64DecodeError&) {
    return 0;  // the one refusal there is; any other exception ends the run
  }
  const std::string reencoded = vault_base_64::encode(decoded);
  require(vault_base_64::decode(reencoded) == decoded, "accepted text re-encodes to the same bytes");
  require(vault_base_64::encode(vault_base_64::decode(reencoded)) == reencoded,
          "re-encoded text is canonical");
  return 0;
}
