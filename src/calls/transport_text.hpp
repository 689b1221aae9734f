#pragma once
// The base64 texts that carry salts and sealed bodies between the module and
// its scripts. A valid one is plain ASCII and holds no secret, so the binding
// converts them the cheap way and does not wipe them.

#include <string>
#include <string_view>
#include <utility>

namespace vault_calls {

// A transport text handed to a script.
class TransportText : public std::string {
 public:
  TransportText() = default;
  explicit TransportText(std::string text) : std::string(std::move(text)) {}
};

// A transport text a script handed in; any bytes, since it is not checked yet.
class TransportTextView : public std::string_view {
 public:
  constexpr TransportTextView(std::string_view text) noexcept : std::string_view(text) {}
  TransportTextView(const std::string& text) noexcept : std::string_view(text) {}
  constexpr TransportTextView(const char* text) noexcept : std::string_view(text) {}
};

}  // namespace vault_calls
