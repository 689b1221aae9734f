#pragma once
// Script strings end at a NUL byte where some results are handed back.

#include <string>
#include <string_view>

namespace vault_calls {

inline std::string up_to_nul(std::string_view bytes) {
  return std::string(bytes.substr(0, bytes.find('\0')));
}

}  // namespace vault_calls
