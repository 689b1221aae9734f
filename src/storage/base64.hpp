#pragma once
// Strict standard base64 with padding: the transport form of salts and sealed bodies.

#include <stdexcept>
#include <string>
#include <string_view>

namespace vault_base_64 {

// Names the first fault the decoder found, with one of its fixed messages.
class Base64DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Canonical padded base64 text of any bytes.
std::string encode(std::string_view bytes);

// The bytes of a base64 text; throws Base64DecodeError and returns nothing partial.
std::string decode(std::string_view text);

}  // namespace vault_base_64
