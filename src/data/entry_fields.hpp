#pragma once
// The property names under which entries keep what clients show beside the
// username, password and notes: URLs, a one-time-code secret, tags and custom
// fields. Lists are written one item per line inside one property.

#include <string_view>

namespace vault_data {

inline constexpr std::string_view urls_property = "urls";
inline constexpr std::string_view otp_property = "otp";
inline constexpr std::string_view tags_property = "tags";
// A custom field NAME is kept as "field:NAME" when shown, "hidden:NAME" when masked.
inline constexpr std::string_view shown_field_prefix = "field:";
inline constexpr std::string_view hidden_field_prefix = "hidden:";

// Whether the property is one of those fields: what a client that knows only
// username, password and notes drops when it writes an entry back.
inline bool is_field_property(std::string_view name) noexcept {
  return name == urls_property || name == otp_property || name == tags_property ||
         name.substr(0, shown_field_prefix.size()) == shown_field_prefix ||
         name.substr(0, hidden_field_prefix.size()) == hidden_field_prefix;
}

}  // namespace vault_data
